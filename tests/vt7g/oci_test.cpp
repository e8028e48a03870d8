// The VT7G pattern generator: the program encoder, the configurator's
// settings and a program load against the emulated device.

#include "features/oci/oci_core.h"
#include "hw/simulated/vt7g/vt7g_pattern_decoder.h"
#include "hw/vt7g/oci_loader.h"

#include "vt7g_core_fixture.h"

namespace {

using namespace vt7g_test;

// The default tag marks a word that starts no loop; the encoder turns it into tag 3. The command
// is left as oci::word sets it, which the tests expect to decode as 0.
oci::word hold_word(std::int64_t hold, std::uint8_t scaled, const oci::levels_t& levels,
                    std::uint8_t tag = oci::no_loop)
{
    oci::word w;
    w.hold = hold;
    w.scaled = scaled;
    w.levels = levels;
    w.loop_level = tag;
    return w;
}

oci::word loop_end_word(std::uint64_t count, std::uint8_t tag = oci::no_loop)
{
    // The tag is set after control_word, so a test can give the loop end a tag of its own.
    oci::word w = oci::control_word(oci::command::loop_end, count);
    w.loop_level = tag;
    return w;
}

// Bit i = channel i of the device.
oci::levels_t levels_of(std::uint64_t low, std::uint32_t high = 0)
{
    // Channels 0 to 31 fill the first entry and 32 to 63 the second; high starts at channel 64.
    // Channel 35, for example, is bit 3 of the second entry.
    return {static_cast<std::uint32_t>(low), static_cast<std::uint32_t>(low >> 32), high, 0};
}

// Tests the encoder alone: nothing is opened or sent. Programs go through loader->encode and back
// through the emulated device's decoder, so the expectations are written as decoded fields, not
// raw bytes.
class Vt7gOciEncoder : public Vt7gFixture
{
protected:
    void SetUp() override
    {
        Vt7gFixture::SetUp();
        loader = std::make_unique<vt7g::oci_loader_t>(host->link, caps);
    }
    void TearDown() override
    {
        loader.reset();
        Vt7gFixture::TearDown();
    }

    sim::vt7g_pattern_program encode(const std::vector<oci::word>& program, std::uint8_t core)
    {
        return sim::decode_vt7g_pattern(loader->encode(program, core));
    }

    // Declared ahead of loader, so it is built first and destroyed last; the loader is made from
    // it.
    vt7g::capabilities caps{hw::model_t::vt7h};
    std::unique_ptr<vt7g::oci_loader_t> loader;
};

TEST_F(Vt7gOciEncoder, ThreeWordsBecomeFourUnitsEach)
{
    const std::vector<oci::word> program{hold_word(0x1F5, 1, levels_of(0x2A5A5)), loop_end_word(0x1234567),
                                         oci::control_word(oci::command::end)};
    const std::vector<std::uint8_t>& stream = loader->encode(program, 0);
    // 3 words of 4 units, each unit 4 bytes long.
    ASSERT_EQ(stream.size(), 48u);
    // Looks at the four units of the first word, read low byte first. The upper 16 bits are the
    // word index, here 0, bits 14 and 15 say which byte of the word the unit carries, and bits 8
    // to 13 stay clear.
    for (std::uint32_t byte = 0; byte < 4; ++byte) {
        const std::uint32_t unit =
            std::uint32_t{stream[4 * byte]} | (std::uint32_t{stream[4 * byte + 1]} << 8) |
            (std::uint32_t{stream[4 * byte + 2]} << 16) | (std::uint32_t{stream[4 * byte + 3]} << 24);
        EXPECT_EQ(unit >> 16, 0u) << "index of unit " << byte;
        EXPECT_EQ((unit >> 14) & 3u, byte) << "byte number of unit " << byte;
        EXPECT_EQ(unit & 0x3F00u, 0u);
    }
    const sim::vt7g_pattern_program decoded = sim::decode_vt7g_pattern(stream);
    ASSERT_EQ(decoded.error, "");
    ASSERT_EQ(decoded.words.size(), 3u);
    EXPECT_EQ(decoded.words[0].cmd, 0);
    // 0x1F5 needs all nine bits of the hold, and 0x2A5A5 has bit 17 set, the core's highest
    // channel, so a field cut short would show.
    EXPECT_EQ(decoded.words[0].hold(), 0x1F5u);
    EXPECT_TRUE(decoded.words[0].scaled());
    EXPECT_EQ(decoded.words[0].levels(), 0x2A5A5u);
    EXPECT_EQ(decoded.words[0].tag, 3);
    EXPECT_EQ(decoded.words[1].cmd, 1);
    EXPECT_EQ(decoded.words[1].loop_count(), 0x1234567u);
    EXPECT_EQ(decoded.words[2].cmd, 2);
    EXPECT_EQ(decoded.words[2].value, 0u);
    EXPECT_EQ(decoded.words[2].index, 2);
}

// Loop starts get the tags 0, 1, 2, 3, 0 ...; a loop end steps the count
// back; a word without a loop start keeps 3. Every core of a device gets the
// same tags, worked out from the program's own, which stays as it was.
TEST_F(Vt7gOciEncoder, TagsCountLoopStartsOnEveryCore)
{
    struct tag_case
    {
        const char* name;
        std::vector<oci::word> program;
        std::vector<std::uint8_t> tags;
    };
    const oci::levels_t l = levels_of(1);
    // The program's own tags only say whether a word starts a loop: 0, 1, 0, 2, 0 in the first
    // case become 0, 1, 2, 3, 0. In the last case two starts bring the count to 2, the loop end
    // takes it back to 1, and the next start gets 1 again.
    const tag_case cases[] = {
        {"loop starts count on, wrapping after 3",
         {hold_word(1, 0, l, 0), hold_word(1, 0, l, 1), hold_word(1, 0, l, 0), hold_word(1, 0, l, 2),
          hold_word(1, 0, l, 0)},
         {0, 1, 2, 3, 0}},
        {"a word without a loop start keeps 3 and does not count",
         {hold_word(1, 0, l, 0), hold_word(1, 0, l), hold_word(1, 0, l, 1)},
         {0, 3, 1}},
        {"a loop end steps the count back and keeps its own tag",
         {hold_word(1, 0, l, 0), hold_word(1, 0, l, 1), loop_end_word(2, 1), hold_word(1, 0, l, 1),
          loop_end_word(5)},
         {0, 1, 1, 1, 3}},
    };
    for (const tag_case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<oci::word> original = c.program;
        // One loader encodes for all three cores in turn, so a count carried over from the core
        // before would show. After the five starts of the first case, core 1 would begin with tag
        // 1 instead of 0.
        for (std::uint8_t core = 0; core < 3; ++core) {
            const sim::vt7g_pattern_program decoded = encode(c.program, core);
            std::vector<std::uint8_t> tags;
            for (const auto& w : decoded.words)
                tags.push_back(w.tag);
            EXPECT_EQ(tags, c.tags) << "core " << int(core);
        }
        EXPECT_EQ(c.program, original);
    }
}

TEST_F(Vt7gOciEncoder, EachCoreTakesItsEighteenChannels)
{
    // A different pattern for each core, at bits 0, 18 and 36, so that a wrong shift gives a wrong
    // value. The set bits from channel 64 up belong to none of the three cores and must not
    // appear.
    const std::uint64_t low =
        (std::uint64_t{0x15555} << 0) | (std::uint64_t{0x0F0F0} << 18) | (std::uint64_t{0x3FFFF} << 36);
    const std::vector<oci::word> program{hold_word(7, 0, levels_of(low, 0xFFFFFFFF))};
    EXPECT_EQ(encode(program, 0).words.at(0).levels(), 0x15555u);
    EXPECT_EQ(encode(program, 1).words.at(0).levels(), 0x0F0F0u);
    EXPECT_EQ(encode(program, 2).words.at(0).levels(), 0x3FFFFu);
}

class Vt7gOci : public Vt7gCoreFixture
{
protected:
    void prepare(const std::string& sn)
    {
        make(sn);
        core->open(serial);
    }

    // Keeps the order of arrival. Configuration frames are listed as well, so a load that sent the
    // whole configuration would break the expected sequence.
    std::vector<std::uint8_t> oci_commands()
    {
        std::vector<std::uint8_t> commands;
        for (const auto& frame : capture_frames())
            if (frame.command == vt7g::command::oci_run || frame.command == vt7g::command::oci_settings ||
                frame.command == vt7g::command::config)
                commands.push_back(frame.command);
        return commands;
    }

    // The configuration is taken by value, so the flags change in a copy and not in the caller's
    // object. Every group gets the same flag, whatever it held before.
    static vel_com::bytes settings_with_loaded(vt7g::config cfg, bool loaded)
    {
        for (vt7g::group_t& group : cfg.groups)
            group.oci_loaded = loaded;
        return vt7g::config_loader::oci_settings_payload(cfg);
    }
};

TEST_F(Vt7gOci, OutputSettingsGoIntoTheConfiguration)
{
    prepare("6405732-0001");
    oci::core::callbacks& pg = core->oci();
    // The count so far is the baseline: opening may already have sent configurations, and only
    // what the calls below add matters.
    const std::size_t configs = device->link().count(vt7g::command::config);

    // Output voltage: the range's ends are taken, a millivolt beyond is not.
    struct voltage_case
    {
        std::uint64_t channel;
        std::uint16_t mv;
        bool taken;
    };
    // The order matters. The refusals on channel 0 come before any accepted value, and channel 5
    // comes last: it shares its bank with channel 0, so the 1800 stored there must survive the
    // refused 3301.
    for (const voltage_case& c :
         {voltage_case{0, 1799, false}, voltage_case{0, 3301, false}, voltage_case{0, 1800, true},
          voltage_case{27, 3300, true}, voltage_case{27, 2500, true}, voltage_case{5, 3301, false}}) {
        SCOPED_TRACE(std::to_string(c.channel) + " " + std::to_string(c.mv));
        // Channel 0 is in the last entry's first bank, 27 in the first
        // entry's second bank.
        const auto bank = [&] {
            // Read afresh on every call, so the value after the set is not a stale one.
            const vt7g::config cfg = core->get_config();
            return c.channel == 27 ? cfg.groups[0].banks[1].vout_mv : cfg.groups[1].banks[0].vout_mv;
        };
        const std::uint16_t before = bank();
        EXPECT_EQ(pg.set_out_voltage(c.channel, c.mv), c.taken);
        EXPECT_EQ(bank(), c.taken ? c.mv : before);
    }

    // Io types: the modes are written whatever the answer.
    struct io_case
    {
        oci::io_t io;
        bool taken;
        std::uint8_t mode_a;
        std::uint8_t mode_b;
    };
    // Channel 20 is the third of the first entry's first bank (20 - 18 = 2), hence index 2. Type 1
    // is refused and still leaves mode_b at 1; type 4 is refused and clears the 2 left by type 3.
    for (const io_case& c : {io_case{0, true, 0, 0}, io_case{1, false, 0, 1}, io_case{2, true, 1, 0},
                             io_case{3, true, 0, 2}, io_case{4, false, 0, 0}}) {
        SCOPED_TRACE(int(c.io));
        EXPECT_EQ(pg.set_io(20, c.io), c.taken);
        const vt7g::bank_t bank = core->get_config().groups[0].banks[0];
        EXPECT_EQ(bank.mode_a[2], c.mode_a);
        EXPECT_EQ(bank.mode_b[2], c.mode_b);
    }

    // Channel 19 is bit 1 of the first entry, which gives 0x2. Channel 0 lies in the second entry,
    // where setting and clearing it must leave 0.
    pg.set_idle_state(19, true);
    pg.set_idle_state(0, true);
    pg.set_idle_state(0, false);
    EXPECT_EQ(core->get_config().groups[0].idle_levels, 0x2u);
    EXPECT_EQ(core->get_config().groups[1].idle_levels, 0x0u);

    // Clock output 0 is the first entry's, 3 the second entry's second.
    pg.set_clock_output_enable(3, true);
    EXPECT_TRUE(core->get_config().groups[1].clk_out_enable[1]);
    // The setters up to here change only the stored configuration. Setting a clock output's value
    // is the call that sends it, which the count of one more below shows.
    EXPECT_EQ(device->link().count(vt7g::command::config), configs);
    pg.set_clock_output_value(0, 1234567);
    EXPECT_EQ(core->get_config().groups[0].clk_out_value[0], 1234567u);
    EXPECT_EQ(device->link().count(vt7g::command::config), configs + 1);
    // Reads the sent bytes back into a record of two groups, the number this device has; at is the
    // read position and starts at the first byte.
    vt7g::config sent(2);
    std::size_t at = 0;
    vt7g::deserialize(sent, device->loaded_config(), at);
    EXPECT_EQ(sent.groups[0].clk_out_value[0], 1234567u);
    EXPECT_EQ(pg.get_sample_rate(), 125000000u);
    EXPECT_EQ(device->link().count(vt7g::command::oci_settings), 0u);
}

// Stop, settings with the load flag, wait for the cores to leave "done",
// the program to every core, settings without the flag, run.
TEST_F(Vt7gOci, LoadingAProgram)
{
    prepare("6405732-0001");
    // The emulated generator won't report done by itself, so the short wait at the end of the test
    // has to run out.
    device->set_oci_finishes(false);
    device->send_oci_done(0x3);
    // The host must have seen both cores done before the load starts; otherwise the load's wait
    // for them to leave that state would have nothing to wait for.
    ASSERT_TRUE(core->oci().wait_done(10000));
    device->link().clear_received();
    // clear_received empties the link's frames; the journal is compared from this position on
    // instead.
    const std::size_t journal_before = device->oci_journal().size();

    // The first word sets 36 channels, so both cores must decode 0x3FFFF. The second sets channel
    // 0 alone: core 0 gets 1 and core 1 gets 0.
    std::vector<oci::word> program{hold_word(3, 0, levels_of(0xFFFFFFFFFULL), 0),
                                   hold_word(9, 1, levels_of(1)), loop_end_word(4),
                                   oci::control_word(oci::command::end)};
    const std::vector<oci::word> original = program;
    ASSERT_TRUE(core->oci().load_chunk(program));
    EXPECT_EQ(program, original);

    // 12 is the run command and 13 the settings. The program itself doesn't appear among these
    // commands; its place between the two settings is checked in the journal.
    EXPECT_EQ(oci_commands(), (std::vector<std::uint8_t>{12, 13, 13, 12}));
    const std::vector<std::string> journal = device->oci_journal();
    EXPECT_EQ(std::vector<std::string>(journal.begin() + static_cast<std::ptrdiff_t>(journal_before),
                                       journal.end()),
              (std::vector<std::string>{"run 0", "settings", "program to core 0", "program to core 1",
                                        "settings", "run 1"}));
    EXPECT_EQ(device->oci_run_history(), (std::vector<std::uint8_t>{0, 1}));
    const auto settings = device->link().received(vt7g::command::oci_settings);
    ASSERT_EQ(settings.size(), 2u);
    // The helper overwrites the flag in every group, so the comparison doesn't depend on what the
    // stored configuration holds after the load.
    EXPECT_EQ(settings[0].payload, settings_with_loaded(core->get_config(), true));
    EXPECT_EQ(settings[1].payload, settings_with_loaded(core->get_config(), false));
    for (std::uint8_t k = 0; k < 2; ++k) {
        SCOPED_TRACE(int(k));
        EXPECT_EQ(device->core_port(k).pattern_writes(), 1u);
        const sim::vt7g_pattern_program decoded = device->core_port(k).pattern_program();
        EXPECT_EQ(decoded.error, "");
        ASSERT_EQ(decoded.words.size(), 4u);
        EXPECT_EQ(decoded.words[0].levels(), 0x3FFFFu);
        EXPECT_EQ(decoded.words[1].levels(), k == 0 ? 1u : 0u);
    }

    // Done comes with command 71.
    EXPECT_FALSE(core->oci().wait_done(20));
    device->send_oci_done(0x3);
    EXPECT_TRUE(core->oci().wait_done(vt7g::status_getter::no_limit));
}

TEST_F(Vt7gOci, ResumeStopsAndRunsTheProgramAgain)
{
    prepare("6405731-0001");
    core->resume_oci();
    // Polled, so the test doesn't depend on the device having handled both frames by the time
    // resume_oci returns.
    ASSERT_TRUE(wait_until([&] { return device->oci_run_history().size() == 2; }));
    EXPECT_EQ(device->oci_run_history(), (std::vector<std::uint8_t>{0, 1}));
}

// The unit's 16-bit index addresses 65,536 words: a longer program is
// refused after the generator has been stopped, nothing is written.
TEST_F(Vt7gOci, AProgramBeyondTheWordIndexIsRefused)
{
    prepare("6405731-0001");
    // Exactly 65,536 words, the longest program that fits: its last index is 65535, the highest
    // 16-bit value. One more word makes it too long.
    std::vector<oci::word> program(65536, hold_word(1, 0, levels_of(1)));
    ASSERT_TRUE(core->oci().load_chunk(program));
    EXPECT_EQ(device->core_port(0).pattern_program().words.back().index, 65535);

    program.push_back(hold_word(1, 0, levels_of(0)));
    device->link().clear_received();
    EXPECT_FALSE(core->oci().load_chunk(program));
    // The single write is that of the first load; clear_received did not reset this count.
    EXPECT_EQ(device->core_port(0).pattern_writes(), 1u);
    // Only the stop and the first settings went out. The load ended before the settings without
    // the flag and the run, so the stored groups still have oci_loaded set.
    EXPECT_EQ(oci_commands(), (std::vector<std::uint8_t>{12, 13}));
    for (const vt7g::group_t& group : core->get_config().groups)
        EXPECT_TRUE(group.oci_loaded);
}

// Cores that stay "done" after the stop: the load gives up with code 12
// instead of waiting for ever, and writes nothing.
TEST_F(Vt7gOci, CoresThatStayDoneEndTheLoad)
{
    prepare("6405731-0001");
    // Set before done is sent, so the stop at the start of the load doesn't take the core out of
    // that state.
    device->set_oci_stays_done(true);
    device->send_oci_done(0x1);
    ASSERT_TRUE(core->oci().wait_done(10000));
    std::vector<oci::word> program{hold_word(1, 0, levels_of(1))};
    try {
        core->oci().load_chunk(program);
        ADD_FAILURE() << "the load went through";
    } catch (const hw::exception& e) {
        EXPECT_EQ(e.code(), hw::HW_not_responding);
    }
    EXPECT_EQ(device->core_port(0).pattern_writes(), 0u);
}

// A program built the way a pattern-generator script builds it, started
// through the program driver, reaches every core of a VT7H: each core's
// stream decodes back into the program's words and that core's levels.
TEST_F(Vt7gOci, AScriptProgramReachesEveryCore)
{
    prepare("6405733-0001");
    // A copy of the core's callbacks with load_chunk replaced. The replacement keeps the words the
    // generator hands over, then calls the core's own callback, not the copy's, so it doesn't call
    // itself.
    oci::core::callbacks recorder = core->oci();
    std::vector<oci::word> handed;
    recorder.load_chunk = [&](std::vector<oci::word>& program) {
        handed = program;
        return core->oci().load_chunk(program);
    };
    // The generator gets a pointer to recorder, which must outlive it; declared earlier, recorder
    // is destroyed later.
    oci::core generator(oci::caps::variant_vt7h, &recorder);
    // A fixed seed gives the same 40 steps on every run. The mask keeps the levels within 54
    // channels, 18 for each of three cores.
    std::mt19937_64 rng(3);
    for (int step = 0; step < 40; ++step)
        generator.program().add_step(levels_of(rng() & ((std::uint64_t{1} << 54) - 1)),
                                     1 + static_cast<std::int64_t>(rng() % 2000), false);
    ASSERT_TRUE(generator.start_chunk());
    ASSERT_FALSE(handed.empty());

    for (std::uint8_t k = 0; k < 3; ++k) {
        SCOPED_TRACE(int(k));
        const sim::vt7g_pattern_program decoded = device->core_port(k).pattern_program();
        ASSERT_EQ(decoded.error, "");
        ASSERT_EQ(decoded.words.size(), handed.size());
        // The decoded words are compared with those handed over, not with the 40 steps: a step's
        // hold can reach 2000, while a word's hold field has nine bits and ends at 511.
        for (std::size_t i = 0; i < handed.size(); ++i) {
            const oci::word& w = handed[i];
            const sim::vt7g_pattern_word& d = decoded.words[i];
            ASSERT_EQ(d.cmd, static_cast<std::uint8_t>(w.cmd)) << "word " << i;
            // Hold, scale and levels are compared for puthold words; for other words the command
            // alone is checked.
            if (w.cmd != oci::command::puthold)
                continue;
            // Joins the two lower entries into 64 channels, from which core k takes the 18 bits
            // starting at 18 * k. Core 2, for example, takes channels 36 to 53.
            const std::uint64_t low = std::uint64_t{w.levels[0]} | (std::uint64_t{w.levels[1]} << 32);
            EXPECT_EQ(d.levels(), (low >> (18 * k)) & 0x3FFFF) << "word " << i;
            EXPECT_EQ(d.hold(), static_cast<std::uint32_t>(w.hold) & 0x1FF) << "word " << i;
            EXPECT_EQ(d.scaled(), w.scaled != 0) << "word " << i;
        }
    }
    EXPECT_TRUE(generator.wait_done(10000));
}

} // namespace

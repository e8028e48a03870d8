// The configuration and trigger loaders against the emulated device.

#include "hw/exception.h"
#include "hw/vt7g/config_loader.h"
#include "hw/vt7g/trigger_loader.h"

#include "timing_override.h"
#include "vt7g_fixture.h"

#include <functional>

namespace {

using namespace vt7g_test;

using clock_type = std::chrono::steady_clock;

// The steady clock can't jump, and the cast drops the fraction: 499.9 ms counts as 499. A lower
// bound such as 500 is therefore met only when that many whole milliseconds have passed.
std::int64_t ms_since(clock_type::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(clock_type::now() - start).count();
}

// Builds both loaders on the host's link and leaves the link alive, so each test starts with its
// first command. Expected frames are counted on the device side, by command.
class Vt7gLoaders : public Vt7gFixture
{
protected:
    void SetUp() override
    {
        Vt7gFixture::SetUp();
        config = std::make_unique<vt7g::config_loader>(host->link);
        trigger = std::make_unique<vt7g::trigger_loader>(host->link);
        open_alive();
    }
    void TearDown() override
    {
        // The loaders go before the base teardown runs, in the reverse order of their making, so
        // neither can outlive the link it was built on.
        trigger.reset();
        config.reset();
        Vt7gFixture::TearDown();
    }

    // The device's own reply waits, for a test of a command left unanswered.
    static test_support::timing_override device_reply_waits()
    {
        // The lower time bounds in the tests below (500, 400 and 200 ms) are meant for a scale of
        // 1.0. Each test keeps the returned object in a named local for its whole body.
        return test_support::timing_override(
            [](hw::timing_profile& timing) { timing.vt7g_reply_scale = 1.0; });
    }

    // Passes only when the operation throws hw::exception with HW_not_responding. A missing
    // exception is a non-fatal failure, so the caller's later checks still run; an exception of
    // another type leaves the helper and fails the test.
    template <typename Operation>
    void expect_not_responding(Operation operation)
    {
        try {
            operation();
            ADD_FAILURE() << "no exception";
        } catch (const hw::exception& e) {
            EXPECT_EQ(e.code(), hw::HW_not_responding);
        }
    }

    std::unique_ptr<vt7g::config_loader> config;
    std::unique_ptr<vt7g::trigger_loader> trigger;
};

TEST_F(Vt7gLoaders, ConfigurationReachesTheDeviceInItsByteForm)
{
    vt7g::config cfg(1);
    cfg.sampling_rate = 25000000;
    config->load_config(cfg);
    vel_com::bytes form;
    // The expected bytes come from the same serializer, so this checks that the form arrives whole
    // and unchanged, not that its layout is right.
    vt7g::serialize(cfg, form);
    EXPECT_EQ(device->loaded_config(), form);
    EXPECT_EQ(device->link().count(vt7g::command::config), 1u);

    // A non-zero acknowledge with an empty payload still answers.
    device->set_reply_ack(3);
    config->set_capture_enable(1);
    EXPECT_EQ(device->capture_enable_history(), (std::vector<std::uint8_t>{1}));
}

// The loader sends the record's own bytes: output voltages and mode bytes
// the application never makes (as a workspace file may hold them) do not go.
TEST_F(Vt7gLoaders, ConfigurationBeyondItsLimitsIsRefusedBeforeAnythingIsSent)
{
    // Each change breaks a single limit of an otherwise default configuration, so a load that goes
    // through points at that limit. 1799 is one millivolt below the 1800 used further down, and 1u
    // << 18 is the first bit above the eighteen channels 0 to 17.
    const std::function<void(vt7g::config&)> changes[] = {
        [](vt7g::config& c) { c.groups[0].banks[1].vout_mv = 9999; },
        [](vt7g::config& c) { c.groups[0].banks[0].vout_mv = 1799; },
        [](vt7g::config& c) { c.groups[0].banks[0].threshold_mv = 60000; },
        [](vt7g::config& c) { c.groups[0].banks[0].mode_a[8] = 0xEE; },
        [](vt7g::config& c) { c.groups[0].banks[1].mode_b[0] = 3; },
        [](vt7g::config& c) { c.groups[0].idle_levels = 1u << 18; },
    };
    for (const auto& change : changes) {
        vt7g::config cfg(1);
        change(cfg);
        // Both ways of sending must refuse each change, which makes twelve refused calls. The
        // explicit std::function type gives the two lambdas one common type, which the braced list
        // needs.
        for (const auto& load : {std::function<void()>([&] { config->load_config(cfg); }),
                                 std::function<void()>([&] { config->load_oci_settings(cfg); })}) {
            try {
                load();
                ADD_FAILURE() << "sent " << vt7g::limit_breach(cfg);
            } catch (const hw::exception& e) {
                EXPECT_EQ(e.code(), hw::HW_invalid_configration) << vt7g::limit_breach(cfg);
            }
        }
    }
    // Beyond the capture settings, the pattern-generator settings still go.
    vt7g::config slow(1);
    // The low rate concerns capture only: load_config refuses the whole record, while
    // load_oci_settings sends its part of it.
    slow.sampling_rate = 1000;
    EXPECT_THROW(config->load_config(slow), hw::exception);
    config->load_oci_settings(slow);
    // Frames still queued are written before the counts are read; without this, a count of 0 could
    // just mean not sent yet.
    flush_link();
    EXPECT_EQ(device->link().count(vt7g::command::config), 0u);
    EXPECT_EQ(device->link().count(vt7g::command::oci_settings), 1u);
}

TEST_F(Vt7gLoaders, ArmAnsweredOnTheSecondSendSucceedsAfterOneWait)
{
    const test_support::timing_override real_waits = device_reply_waits();
    // The first frame gets no answer and the second does. The link counts both, but the history
    // holds a single 1, as the ignored frame had no effect.
    device->ignore_next(vt7g::command::capture_enable, 1);
    const auto start = clock_type::now();
    config->set_capture_enable(1);
    EXPECT_GE(ms_since(start), 500);
    EXPECT_EQ(device->link().count(vt7g::command::capture_enable), 2u);
    EXPECT_EQ(device->capture_enable_history(), (std::vector<std::uint8_t>{1}));
}

TEST_F(Vt7gLoaders, SilentConfigurationFailsAfterTwoSends)
{
    const test_support::timing_override real_waits = device_reply_waits();
    // 1000 is far more than the loader sends, so the device stays silent for the whole test and
    // the loader has to give up by itself.
    device->ignore_next(vt7g::command::config, 1000);
    const auto start = clock_type::now();
    expect_not_responding([&] { config->load_config(vt7g::config(1)); });
    EXPECT_GE(ms_since(start), 400);
    // Flushed first, so that a third send still in the queue would be counted too.
    flush_link();
    EXPECT_EQ(device->link().count(vt7g::command::config), 2u);
}

TEST_F(Vt7gLoaders, ResumeStopsThenRunsThePatternGenerator)
{
    config->resume_oci();
    // Read straight after the call: the test relies on resume_oci returning only once the device
    // has both frames.
    const auto frames = device->link().received(vt7g::command::oci_run);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].payload, (vel_com::bytes{0}));
    EXPECT_EQ(frames[1].payload, (vel_com::bytes{1}));
    EXPECT_EQ(device->oci_run_history(), (std::vector<std::uint8_t>{0, 1}));
}

// 72 bytes per group in list order, equal to the group's pattern-generator
// block and bank blocks in the configuration's byte form.
TEST_F(Vt7gLoaders, PatternGeneratorSettingsAreTheGroupsBlocksOfTheByteForm)
{
    vt7g::config cfg(3);
    // The values differ from group to group, so swapped groups or a wrong offset can't pass. Group
    // 2, for example, gets idle levels 0x12, clock value 3000, 1802 mV and mode 2.
    for (std::size_t g = 0; g < 3; ++g) {
        cfg.groups[g].idle_levels = 0x10u + static_cast<std::uint32_t>(g);
        cfg.groups[g].clk_out_value[1] = 1000u * (g + 1);
        cfg.groups[g].banks[1].vout_mv = static_cast<std::uint16_t>(1800 + g);
        cfg.groups[g].banks[0].mode_b[4] = static_cast<std::uint8_t>(g);
    }
    config->load_oci_settings(cfg);
    const vel_com::bytes sent = device->loaded_oci_settings();
    ASSERT_EQ(sent.size(), 3u * 72u);

    vel_com::bytes form;
    vt7g::serialize(cfg, form);
    for (std::size_t g = 0; g < 3; ++g) {
        // One byte precedes the groups, then each takes 119, so group 2 starts at 1 + 2 * 119 =
        // 239. Its 72 bytes are 26 from offsets 93 to 118 and 46 from offsets 1 to 46; in the sent
        // payload they start at 144.
        const std::size_t group_start = 1 + g * 119;
        const auto block = form.begin() + static_cast<std::ptrdiff_t>(group_start);
        vel_com::bytes expected(block + 93, block + 119);       // pattern-generator block
        expected.insert(expected.end(), block + 1, block + 47); // the two bank blocks
        const auto got = sent.begin() + static_cast<std::ptrdiff_t>(g * 72);
        EXPECT_EQ(vel_com::bytes(got, got + 72), expected) << "group " << g;
    }

    // The device held 216 bytes from the load before, so an empty result shows that the empty
    // payload was sent and taken, not skipped.
    config->load_oci_settings(vt7g::config(0));
    EXPECT_TRUE(device->loaded_oci_settings().empty());
}

TEST_F(Vt7gLoaders, TriggerWordsGoOneFrameEachWithTheirAddresses)
{
    const std::vector<std::uint64_t> program = {0x1111222233334444ull, 0x5555666677778888ull, 42};
    trigger->load(1, 2, program);
    const auto frames = device->link().received(vt7g::command::trigger_word);
    ASSERT_EQ(frames.size(), 3u);
    // Each payload is 4 bytes of addressing and 8 of trigger word. The second argument of load
    // comes first, then the first one, then the address, low byte first, which grows by 8 per
    // word: 0, 8, 16.
    for (std::size_t i = 0; i < 3; ++i) {
        ASSERT_EQ(frames[i].payload.size(), 12u);
        EXPECT_EQ(frames[i].payload[0], 0x02);
        EXPECT_EQ(frames[i].payload[1], 0x01);
        EXPECT_EQ(frames[i].payload[2] | frames[i].payload[3] << 8, static_cast<int>(i * 8));
    }
    // The device keys its words by number, not by byte address, so address 16 shows up as 2.
    const std::map<std::uint16_t, std::uint64_t> loaded = device->trigger_program(2, 1);
    EXPECT_EQ(loaded,
              (std::map<std::uint16_t, std::uint64_t>{{0, program[0]}, {1, program[1]}, {2, program[2]}}));

    trigger->load(0, 0, {});
    EXPECT_EQ(device->link().count(vt7g::command::trigger_word), 3u);
}

TEST_F(Vt7gLoaders, EveryWordReachesADeviceThatDropsFirstFrames)
{
    const test_support::timing_override real_waits = device_reply_waits();
    device->set_drop_first_frames(true);
    const std::vector<std::uint64_t> program = {7, 8, 9, 10};
    trigger->load(0, 0, program);
    // Every word is lost once and sent again before the next one goes: 4 words make 8 frames.
    EXPECT_EQ(device->link().count(vt7g::command::trigger_word), 8u);
    EXPECT_EQ(device->trigger_program(0, 0).size(), 4u);
}

TEST_F(Vt7gLoaders, SilentTriggerLoadFailsAtTheFirstWord)
{
    const test_support::timing_override real_waits = device_reply_waits();
    device->ignore_next(vt7g::command::trigger_word, 1000);
    const auto start = clock_type::now();
    expect_not_responding([&] { trigger->load(0, 0, {1, 2, 3}); });
    EXPECT_GE(ms_since(start), 200);
    flush_link();
    // Two sends of the first word and none of the others; going on through all three words would
    // have made six frames.
    EXPECT_EQ(device->link().count(vt7g::command::trigger_word), 2u);
}

TEST_F(Vt7gLoaders, ProgramsBeyondTheAddressRangeAreRefusedUnsent)
{
    try {
        // The address is 16 bits wide and grows by 8 per word. Word 8191 sits at 65528, but the
        // 8193rd word would need 65536, which no longer fits.
        trigger->load(0, 0, std::vector<std::uint64_t>(8193, 1));
        ADD_FAILURE() << "accepted";
    } catch (const hw::exception& e) {
        EXPECT_EQ(e.code(), hw::HW_invalid_configration);
    }
    flush_link();
    EXPECT_EQ(device->link().count(vt7g::command::trigger_word), 0u);
}

} // namespace

// Pattern upload and playback against the emulated device, and the pattern
// taken from a transitions store.

#include "kt_fixture.h"

#include "hw/kt/kt_pattern.h"
#include "hw/simulated/call_log.h"
#include "hw/timing_profile.h"

namespace {

using namespace kt_test;

// Follows a pattern through the stages of its way out: sampling it from a store, packing four
// samples into a memory word, uploading it in chunks, and playing it once, in a loop or alongside
// a capture. The KtPattern and KtPatternFromStore tests call the free functions alone. The KtTest
// ones start runs through the core after open() and compare the emulator's pattern memory, one
// sample per byte, with the samples given. Command order is read after run_error has waited for
// the run, while hooks on FT_Write catch progress and status midway.
std::vector<std::uint8_t> counting_pattern(std::size_t samples)
{
    std::vector<std::uint8_t> pattern(samples);
    // Steps of 7 visit all sixteen nibble values in 16 samples, and i / 16 shifts each following
    // block by one: samples 0 to 3 are 0, 7, 14, 5, and sample 16 is 1 rather than 0 again. The
    // sequence repeats after 256 samples.
    for (std::size_t i = 0; i < samples; ++i)
        pattern[i] = static_cast<std::uint8_t>((i * 7 + i / 16) & 0x0F);
    return pattern;
}

// Keeps the capture settings of small_capture(), which the mixed run uses as well. The pattern
// handed to start() must hold exactly this many samples, a multiple of 4, or the run is refused.
kt::config playback(kt::opmode mode, std::uint64_t samples)
{
    kt::config c = small_capture();
    c.mode = mode;
    c.gen_depth = samples;
    return c;
}

TEST(KtPattern, FourSamplesMakeOneMemoryWord)
{
    // The later pair of samples goes first, and within a byte the earlier sample takes the high
    // nibble: samples 2 and 3 give 0x48, samples 0 and 1 give 0x12.
    EXPECT_EQ(kt::pack_pattern({0x1, 0x2, 0x4, 0x8}, 0, 4), (std::vector<std::uint8_t>{0x48, 0x12}));
    // Only the channel nibble of each sample goes out.
    EXPECT_EQ(kt::pack_pattern({0xF0, 0x3, 0x1C, 0xA5, 0x1, 0x2, 0x4, 0x8}, 4, 4),
              (std::vector<std::uint8_t>{0x48, 0x12}));
    EXPECT_EQ(kt::pack_pattern({0xF0, 0x3, 0x1C, 0xA5}, 0, 4), (std::vector<std::uint8_t>{0xC5, 0x03}));
}

TEST(KtPattern, SingleRunWaitsInStepsOf100Milliseconds)
{
    struct row
    {
        std::uint64_t gen_depth;
        std::uint32_t clk;
        std::uint64_t steps;
    };
    // Steps are rounded up: 2500000 samples at 25 MHz last exactly 100 ms and take one step, four
    // samples more take a second. 4000000 samples at 10 kHz last 400 s, hence 4000 steps. A clock
    // of 0 gives no steps instead of a division by zero.
    const row rows[] = {{64000, 25000000, 1}, {2500000, 25000000, 1}, {2500004, 25000000, 2},
                        {0, 25000000, 0},     {4000000, 10000, 4000}, {4, 0, 0}};
    for (const row& r : rows) {
        SCOPED_TRACE(std::to_string(r.gen_depth) + " at " + std::to_string(r.clk));
        kt::config c;
        c.gen_depth = r.gen_depth;
        c.clk = r.clk;
        EXPECT_EQ(kt::play_once_steps(c), r.steps);
    }
}

TEST_F(KtTest, TheUploadedPatternReachesThePatternMemory)
{
    open();
    core().start(playback(kt::opmode::gen_once, 4), {0x1, 0x2, 0x4, 0x8});
    ASSERT_EQ(run_error(core()), 0);
    EXPECT_EQ(device->pattern(), (std::vector<std::uint8_t>{0x1, 0x2, 0x4, 0x8}));
    EXPECT_TRUE(env.log().count_text("FT_Write(h1, 3)") >= 1u);
    const auto commands = run_commands();
    ASSERT_FALSE(commands.empty());
    // Idle, the upload frame, receive pattern, the data, idle again.
    EXPECT_EQ(commands[0].kind, command_kind::mode);
    EXPECT_EQ(commands[0].value, 0);
    EXPECT_EQ(commands[1].kind, command_kind::frame);
    EXPECT_EQ(commands[1].bytes.at(23), 1);
    EXPECT_EQ(commands[1].bytes.at(24), 0);
    EXPECT_EQ(commands[2].value, 5);
    EXPECT_EQ(commands[3].kind, command_kind::pattern);
    // On the wire the samples are packed as pack_pattern does it; the emulator unpacks them again,
    // which is why its pattern memory above equals the samples passed to start().
    EXPECT_EQ(commands[3].bytes, (std::vector<std::uint8_t>{0x48, 0x12}));
    EXPECT_EQ(commands[4].value, 0);
}

TEST_F(KtTest, ALongPatternGoesIn32000ByteWrites)
{
    open();
    // Progress as it stands when each write goes out.
    std::vector<std::pair<std::string, int>> writes;
    // The log already holds the current call when the hook runs, so its last entry gives this
    // write's handle and size. The hook refers to a local vector and is cleared before that vector
    // is read.
    env.faults().on_every_call(
        "FT_Write", [&] { writes.emplace_back(env.log().calls().back().arguments, core().progress.get()); });
    // 128000 samples pack into 64000 bytes, which makes two full chunks.
    const std::vector<std::uint8_t> pattern = counting_pattern(128000);
    core().start(playback(kt::opmode::gen_once, pattern.size()), pattern);
    ASSERT_EQ(run_error(core()), 0);
    env.faults().clear();

    std::vector<std::size_t> chunks;
    for (std::size_t i = 0; i < writes.size(); ++i) {
        if (writes[i].first == "h1, 32000")
            chunks.push_back(i);
    }
    ASSERT_EQ(chunks.size(), 2u);
    EXPECT_EQ(chunks[1], chunks[0] + 1);
    // Progress trails the data: it still reads 0 as the second chunk goes out, and 50 only at the
    // two-byte write that follows both chunks.
    EXPECT_EQ(writes[chunks[1]].second, 0); // after the first chunk
    EXPECT_EQ(writes[chunks[1] + 1].first, "h1, 2");
    EXPECT_EQ(writes[chunks[1] + 1].second, 50); // after the second
    EXPECT_EQ(device->pattern(), pattern);
}

TEST_F(KtTest, ASingleShortPlaybackEndsByItself)
{
    open();
    // 64000 samples at 25 MHz last 2.56 ms, a single waiting step.
    const std::vector<std::uint8_t> pattern = counting_pattern(64000);
    core().start(playback(kt::opmode::gen_once, pattern.size()), pattern);
    ASSERT_EQ(run_error(core()), 0);
    EXPECT_TRUE(core().generator.done_flag);
    EXPECT_EQ(core().status.get().state, 1);
    // Modes 0, 5, 0 are the upload; 7 starts the single playback and the last 0 returns the device
    // to idle.
    EXPECT_EQ(run_modes(), (std::vector<std::uint8_t>{0, 5, 0, 7, 0}));
    EXPECT_FALSE(device->playing());
    const auto frames = device->frames();
    ASSERT_GE(frames.size(), 3u);
    // Playback frame, stop frame, idle frame.
    EXPECT_EQ(frames[frames.size() - 3].at(23), 0);
    EXPECT_EQ(frames[frames.size() - 3].at(24), 1);
    EXPECT_EQ(frames.back().at(23), 1);
    EXPECT_EQ(frames.back().at(24), 0);
}

TEST_F(KtTest, AnAbortEndsALoopingPlaybackNormally)
{
    open();
    core().start(playback(kt::opmode::gen, 8), counting_pattern(8));
    ASSERT_TRUE(test_wait::until([&] { return device->playing(); }));
    ASSERT_TRUE(test_wait::until([&] { return core().status.get().state == 9; }));
    std::vector<int> states;
    // Installed only once the status reads 9, so the writes that uploaded and started the pattern
    // are not recorded.
    env.faults().on_every_call("FT_Write", [&] { states.push_back(core().status.get().state); });
    core().generator.abort.notify();
    EXPECT_EQ(run_error(core()), 0);
    env.faults().clear();
    // Stop frame while generating, idle command once stopped, idle frame at the end.
    EXPECT_EQ(states, (std::vector<int>{9, 2, 1}));
    EXPECT_TRUE(core().generator.done_flag);
    EXPECT_FALSE(device->playing());
}

TEST_F(KtTest, AnAbortEndsASinglePlaybackAsAborted)
{
    // Steps long enough that only the abort ends the playback.
    hw::timing_profile slow = hw::timing();
    // Eight samples need one step, so without the abort the run would wait ten minutes. The
    // profile is set before the run starts, so that its wait uses the long step.
    slow.kt_play_once_step_ms = 600000;
    hw::set_timing(slow);
    open();
    core().start(playback(kt::opmode::gen_once, 8), counting_pattern(8));
    ASSERT_TRUE(test_wait::until([&] { return device->playing(); }));
    ASSERT_TRUE(test_wait::until([&] { return core().status.get().state == 9; }));
    core().abort();
    // Unlike a looping playback, a single one has an end to reach, so cutting it short is reported
    // as an error and done_flag stays false.
    EXPECT_EQ(run_error(core()), hw::HW_aborted_by_user);
    EXPECT_FALSE(core().generator.done_flag);
    EXPECT_FALSE(device->playing());
    // The same modes as a playback that ends by itself: an abort does not skip returning the
    // device to idle.
    EXPECT_EQ(run_modes(), (std::vector<std::uint8_t>{0, 5, 0, 7, 0}));
}

TEST_F(KtTest, MixedRunUploadsThenCapturesAndPlays)
{
    // Trigger sample 2050 is the third sample of word 512 (512 * 4 + 2). With 513 post-trigger
    // words the newest ring word is 512 + 513 - 1 = 1024, so the oldest is word 0, holding signal
    // sample 0, and the ring ends at sample 4099, within the 5000 given.
    device->set_capture(sim::known_signal::pattern(4, 5000, 2050, 3), 512);
    open();
    kt::config c = playback(kt::opmode::mixed, 16);
    const std::vector<std::uint8_t> pattern = counting_pattern(16);
    core().start(c, pattern);
    ASSERT_EQ(run_error(core()), 0);
    EXPECT_TRUE(core().capture.ready_flag);
    EXPECT_EQ(device->pattern(), pattern);

    std::vector<std::string> sequence;
    // Only frames, modes and patterns are turned into text; a command of another kind adds no
    // entry to the sequence.
    for (const auto& cmd : run_commands()) {
        if (cmd.kind == command_kind::frame)
            sequence.push_back("frame " + std::to_string(cmd.bytes.at(23)) +
                               std::to_string(cmd.bytes.at(24)));
        else if (cmd.kind == command_kind::mode)
            sequence.push_back("mode " + std::to_string(cmd.value));
        else if (cmd.kind == command_kind::pattern)
            sequence.push_back("pattern");
    }
    const std::vector<std::string> expected = {
        "mode 0",   "frame 10", "mode 5", "pattern",  "mode 0",  // upload
        "frame 11", "mode 1",   "mode 0", "mode 3",              // mixed capture armed
        "frame 10", "mode 0",   "mode 6", "frame 10", "mode 0"}; // stop, download, stop
    EXPECT_EQ(sequence, expected);
}

TEST_F(KtTest, PatternsOfAWrongLengthAreRefusedBeforeAnythingIsSent)
{
    open();
    struct row
    {
        const char* name;
        std::uint64_t gen_depth;
        std::size_t samples;
    };
    // Each row breaks one rule only: in the first, depth and length agree at 6, and in the other
    // two both are multiples of 4 but differ.
    const row rows[] = {{"not a multiple of 4", 6, 6},
                        {"shorter than the pattern area", 8, 4},
                        {"longer than the pattern area", 4, 8}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        core().start(playback(kt::opmode::gen, r.gen_depth), counting_pattern(r.samples));
        EXPECT_EQ(run_error(core()), hw::HW_invalid_configration);
        // The count is the one taken at open() for every row, so a command sent by an earlier row
        // would show as well.
        EXPECT_EQ(device->commands().size(), opened_commands);
    }
}

TEST(KtPatternFromStore, SamplesEveryChannelFromSampleZero)
{
    capture_test::store_holder holder(4);
    holder.manager.reset(1e-6, trs::manager::all_channels);
    // Channel c toggles every c + 1 samples from level c % 2.
    for (std::uint64_t ch = 0; ch < 4; ++ch) {
        trs::store& s = *holder.manager.get_channel_store(ch).transitions;
        int level = static_cast<int>(ch % 2);
        s.add(0, level);
        for (std::uint64_t at = ch + 1; at < 40; at += ch + 1) {
            level ^= 1;
            s.add(at, level);
        }
        // The store reaches to sample 40, further than the 32 samples taken from it.
        s.set_end(40, static_cast<std::uint8_t>(level));
    }
    const std::vector<std::uint8_t> pattern = kt::build_pattern(holder.manager, 32);
    ASSERT_EQ(pattern.size(), 32u);
    for (std::size_t s = 0; s < 32; ++s) {
        std::uint8_t expected = 0;
        for (std::size_t ch = 0; ch < 4; ++ch) {
            // By sample s a channel has toggled s / (ch + 1) times, and an odd count flips its
            // starting level. At sample 5, channels 0 to 3 have toggled 5, 2, 1 and 1 times from
            // levels 0, 1, 0, 1, which gives 1, 1, 1, 0 and the value 7.
            const int level = static_cast<int>((ch % 2) ^ ((s / (ch + 1)) & 1));
            expected = static_cast<std::uint8_t>(expected | level << ch);
        }
        EXPECT_EQ(pattern[s], expected) << "sample " << s;
    }
    // The store has enough samples for 30; the depth is refused because it is not a multiple of 4.
    EXPECT_THROW(kt::build_pattern(holder.manager, 30), hw::exception);
}

} // namespace

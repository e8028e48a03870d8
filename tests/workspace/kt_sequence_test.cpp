// The KT capture sequence against the emulated device, and the post-trigger
// limit a capture start applies.

#include "workspace_fixture.h"

#include "highlevel/workspace/capture_limits.h"
#include "hw/kt/kt_config.h"
#include "hw/simulated/kt/kt_device.h"

#include "common/log_capture.h"

#include "common/signal_counter.h"


#include <algorithm>
#include <string>

using namespace workspace_test;

namespace {

struct limit_case
{
    bool slot_a;
    bool slot_b;
    std::uint64_t post_trigger;
    std::uint8_t sequence_mode;
    std::uint64_t expected_post;
    std::uint8_t expected_mode;
    bool may_repeat;
};

TEST(CaptureLimits, PostTriggerKeepsATenthBeforeTheTriggerAndNoTriggerCapturesEverything)
{
    constexpr std::uint64_t samples = 1000000;
    const limit_case cases[] = {
        {true, true, 950000, 1, 900000, 1, true},  // both triggers: limited, sequence kept
        {true, true, 800000, 2, 800000, 2, true},  // under the limit: unchanged
        {true, true, 900000, 0, 900000, 0, true},  // at the limit
        {true, false, 950000, 1, 900000, 3, true}, // one trigger: "A & B" and the limit
        {false, true, 800000, 0, 800000, 3, true},
        {false, false, 500000, 1, samples, 3, false}, // none: whole capture, no repeat
    };
    for (const limit_case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.slot_a << c.slot_b << " " << c.post_trigger);
        const auto adjusted =
            capture_limits::adjust_post_trigger(c.slot_a, c.slot_b, samples, c.post_trigger, c.sequence_mode);
        EXPECT_EQ(adjusted.post_trigger, c.expected_post);
        EXPECT_EQ(adjusted.sequence_mode, c.expected_mode);
        EXPECT_EQ(adjusted.may_repeat, c.may_repeat);
    }
}

// An emulated KT3 listed by the devices monitor and a workspace bound to it.
class KtSequence : public ::testing::Test
{
protected:
    void SetUp() override
    {
        kt_device = std::make_shared<sim::kt_device>(serial);
        kt_device->plug_into(shared_environment());
        devices_monitor::instance()->start();
        ASSERT_TRUE(test_wait::until([&] { return devices_monitor::instance()->is_connected(serial); }));
        workspace = std::make_unique<Workspace>(QString::fromStdString(serial), nullptr);
        device = workspace->get_device();
        kt::config config(hw::model_t::kt3);
        config.cap_depth = 4096;
        config.post_trig_depth = 2048;
        device->set_kt_config(config);
    }
    void TearDown() override
    {
        workspace.reset();
        QCoreApplication::processEvents();
        kt_device->pull_out_of(shared_environment());
        test_wait::until([&] { return !devices_monitor::instance()->is_connected(serial); });
    }

    // Starts and waits for the sequence's report after its close step.
    bool run_to_end()
    {
        signal_counter finished(device, &Workspace_device::needUpdateStatusInfo);
        device->start_sequence();
        return test_wait::until_serving_events([&] { return finished.count() >= 1; });
    }

    const std::string serial = "6403123A0035";
    std::shared_ptr<sim::kt_device> kt_device;
    box_answers boxes;
    std::unique_ptr<Workspace> workspace;
    Workspace_device* device = nullptr;
};

TEST_F(KtSequence, SingleCaptureRunsOnceAndCloses)
{
    ASSERT_TRUE(run_to_end());
    EXPECT_FALSE(kt_device->frames().empty());
    EXPECT_TRUE(device->is_first_stage());
    EXPECT_EQ(device->get_kt_capture_config().cap_depth, 4096u);
    QCoreApplication::processEvents();
    EXPECT_TRUE(boxes.texts().empty());
}

// "Normal mode" repeats only with a trigger in slot A: without one the run
// ends on its own after the frames of one single run.
TEST_F(KtSequence, NormalModeWithoutTriggerInSlotARunsOnce)
{
    ASSERT_EQ(device->get_trigger(0).mode.load(), vnt::mode_t::none);
    ASSERT_TRUE(run_to_end());
    const std::size_t one_run = kt_device->frames().size();
    device->set_trigger_mode(true);
    ASSERT_TRUE(run_to_end());
    EXPECT_EQ(kt_device->frames().size(), 2 * one_run);
    EXPECT_TRUE(device->is_first_stage());
}

// Capture and play: the pattern goes out and the three capture flags end
// the run; playing once ends on the generator's flag alone.
TEST_F(KtSequence, PatternModesSendThePatternAndFinish)
{
    for (const kt::opmode mode : {kt::opmode::mixed, kt::opmode::gen_once}) {
        SCOPED_TRACE(static_cast<int>(mode));
        kt::config config = device->get_kt_config();
        config.mode = mode;
        config.gen_depth = 64;
        device->set_kt_config(config);
        ASSERT_TRUE(run_to_end());
        EXPECT_EQ(kt_device->pattern().size(), 64u);
    }
    QCoreApplication::processEvents();
    EXPECT_TRUE(boxes.texts().empty());
}

// The pattern played is the workspace's signals sample by sample: bit i of
// byte s is the level of channel i at sample s.
TEST_F(KtSequence, PatternCarriesTheLevelOfEveryChannelAtEverySample)
{
    struct edge
    {
        std::size_t channel;
        std::uint64_t sample;
        std::uint8_t level;
    };
    const edge edges[] = {{0, 0, 1},  {0, 5, 0}, {0, 40, 1}, {1, 0, 0}, {1, 13, 1},
                          {1, 14, 0}, {2, 0, 0}, {2, 63, 1}, {3, 0, 1}, {3, 32, 0}};
    constexpr std::uint64_t length = 64;
    std::vector<trs::channel_store_t> channels = device->get_trs_manager().get_channel_stores();
    ASSERT_GE(channels.size(), 4u);
    for (std::size_t channel = 0; channel < channels.size(); ++channel) {
        std::lock_guard<std::mutex> lock(*channels[channel].mutex);
        std::uint8_t last = 0;
        bool any = false;
        for (const edge& e : edges) {
            if (e.channel == channel) {
                channels[channel].transitions->add(e.sample, e.level);
                last = e.level;
                any = true;
            }
        }
        if (!any) {
            channels[channel].transitions->add(0, 0);
        }
        channels[channel].transitions->set_end(length, last);
    }
    const auto level_at = [&edges](std::size_t channel, std::uint64_t sample) {
        int level = 0;
        for (const edge& e : edges) {
            if (e.channel == channel && e.sample <= sample) {
                level = e.level;
            }
        }
        return level;
    };

    kt::config config = device->get_kt_config();
    config.mode = kt::opmode::gen_once;
    config.gen_depth = length;
    device->set_kt_config(config);
    ASSERT_TRUE(run_to_end());

    const std::vector<std::uint8_t> pattern = kt_device->pattern();
    ASSERT_EQ(pattern.size(), length);
    for (std::uint64_t sample = 0; sample < length; ++sample) {
        std::uint8_t expected = 0;
        for (std::size_t channel = 0; channel < 4; ++channel) {
            expected |= static_cast<std::uint8_t>(level_at(channel, sample) << channel);
        }
        EXPECT_EQ(pattern[sample], expected) << "sample " << sample;
    }
}

// A pattern length that is not a multiple of four is a user's setting: it is
// reported and ends the sequence, the program goes on and can start again.
TEST_F(KtSequence, PatternLengthNotAMultipleOfFourIsReported)
{
    kt::config config = device->get_kt_config();
    config.mode = kt::opmode::gen_once;
    config.gen_depth = 66;
    device->set_kt_config(config);
    signal_counter finished(device, &Workspace_device::needUpdateStatusInfo);
    device->start_sequence();
    ASSERT_TRUE(test_wait::until_serving_events([&] { return !boxes.texts().empty(); }));
    EXPECT_TRUE(kt_device->pattern().empty());
    EXPECT_EQ(device->get_hw_status().get().state, 1);
    EXPECT_TRUE(device->is_first_stage());

    config.gen_depth = 64;
    device->set_kt_config(config);
    ASSERT_TRUE(run_to_end());
    EXPECT_EQ(kt_device->pattern().size(), 64u);
}

} // namespace

namespace {

// "Normal mode" with a trigger in slot A repeats the capture until the user
// aborts; the abort while a trigger is awaited starts no further cycle and
// leaves the first stage set and the status idle.
TEST_F(KtSequence, NormalModeWithTriggerInSlotARepeatsUntilAborted)
{
    LogCapture log;
    device->get_trigger(0).mode = vnt::mode_t::edge_rising;
    device->set_trigger_mode(true);
    kt_device->hold_trigger(true);
    device->start_sequence();
    ASSERT_TRUE(test_wait::until([&] { return kt_device->armed(); }));
    kt_device->fire_trigger();
    // After the first trigger of a repeating run the first stage is over,
    // and the next cycle arms the device again.
    ASSERT_TRUE(test_wait::until([&] { return !device->is_first_stage(); }));
    ASSERT_TRUE(test_wait::until([&] { return log.exactCount("kt started") == 2 && kt_device->armed(); }));
    ASSERT_TRUE(test_wait::until([&] { return log.exactCount("cfg_done ok") == 2; }));

    device->abort_sequence();
    ASSERT_TRUE(
        test_wait::until_serving_events([&] { return log.exactCount("kt_start_sequence finished") == 1; }));
    workspace.reset(); // joins the abort thread
    // The sequence's own lines: the status thread reports the aborting
    // state at any moment in between.
    QStringList lines = log.lines();
    lines.erase(
        std::remove_if(lines.begin(), lines.end(),
                       [](const QString& line) { return line.startsWith(QStringLiteral("status ")); }),
        lines.end());
    const auto broken = std::find(lines.begin(), lines.end(), QStringLiteral("trig_flag break"));
    ASSERT_NE(broken, lines.end());
    EXPECT_EQ(*(broken - 1), "trig_flag ok");
    EXPECT_NE(std::find(broken, lines.end(), QStringLiteral("kt close")), lines.end());
    EXPECT_EQ(log.exactCount("kt started"), 2);
    EXPECT_EQ(log.exactCount("ready_flag ok"), 1);
    EXPECT_TRUE(boxes.texts().empty());
    kt_device->hold_trigger(false);
}

// A device that goes away during a capture: the core's run stores the
// error, the next flag poll reports it with its box and ends the sequence
// without its close report, the first stage set again.
TEST_F(KtSequence, ErrorStoredByTheCoreEndsTheSequenceAtTheNextPoll)
{
    kt_device->hold_trigger(true);
    signal_counter finished(device, &Workspace_device::needUpdateStatusInfo);
    device->start_sequence();
    ASSERT_TRUE(test_wait::until([&] { return kt_device->armed(); }));
    kt_device->pull_out_of(shared_environment());
    ASSERT_TRUE(test_wait::until_serving_events([&] { return !boxes.texts().empty(); }));
    EXPECT_TRUE(test_wait::until([&] { return device->get_hw_status().get().state == 1; }));
    EXPECT_TRUE(device->is_first_stage());
    workspace.reset();
    EXPECT_EQ(finished.count(), 0);
    kt_device->hold_trigger(false);
    kt_device->plug_into(shared_environment());
}

} // namespace

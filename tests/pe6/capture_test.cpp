// PE6 capture runs against the emulator: the known signal end to end,
// trigger modes, stops, an underrun, a broken stream and a port pulled away.

#include "hw/pe6/internal/config_loader.h"

#include "pe6_fixture.h"

namespace {

using namespace pe6_test;
using capture_test::channel_timeline;

constexpr std::int64_t trigger_sample = 30000;

// Busy before the trigger (channel 3 changes every 5 samples: no repeat
// counts), long quiet stretches after it (many repeat counts).
sim::known_signal test_signal()
{
    const std::int64_t length = 90000;
    const auto busy = sim::known_signal::pattern(4, trigger_sample, trigger_sample, 17, 30);
    const auto quiet = sim::known_signal::pattern(4, length, trigger_sample, 18, 2000);
    sim::known_signal mixed(4, length, trigger_sample);
    for (std::size_t ch = 0; ch < 3; ++ch) {
        for (const auto& [sample, level] : busy.changes(ch))
            if (sample < trigger_sample)
                mixed.set_level(ch, sample, level);
    }
    for (std::int64_t sample = 0; sample < trigger_sample; sample += 5)
        mixed.set_level(3, sample, int(sample / 5 % 2));
    // No change near the end of a full capture: a record crossing the sample
    // limit lands its levels on the last sample (the sink's rule).
    const std::int64_t end = trigger_sample + 50000;
    for (std::size_t ch = 0; ch < 4; ++ch) {
        for (const auto& [sample, level] : quiet.changes(ch))
            if (sample >= trigger_sample && (sample < end - 2000 || sample > end + 2000))
                mixed.set_level(ch, sample, level);
    }
    return mixed;
}

// Stream bytes the emulator sends before the record holding the trigger.
constexpr std::size_t bytes_before_trigger = trigger_sample / 10 * 8;

pe6::config_t test_capture()
{
    pe6::config_t c;
    c.samples = 60000;
    c.post_trig_samples = 50000;
    return c;
}

class Pe6Capture : public Pe6Fixture
{
protected:
    void SetUp() override
    {
        Pe6Fixture::SetUp();
        device->load_signal(signal);
        // A trigger step on slot A: the device's own trigger marks the data.
        vnt::step_t step;
        step.conditions.at(0) = vnt::cond::rising;
        core->trig_engines[0].mode = vnt::mode_t::sequence;
        core->trig_engines[0].steps.append(step);
        open();
    }

    // The store against the signal: sample 0 of the store is the signal's
    // sample first, where first puts the trigger marker on the last sample
    // before the trigger (the sink's marker).
    void expect_store_holds_signal(std::int64_t expected_end)
    {
        const std::vector<qint64> triggers = sink_log.triggers();
        ASSERT_FALSE(triggers.empty());
        const std::int64_t marker = triggers.back();
        const std::int64_t first = trigger_sample - 1 - marker;
        for (std::size_t ch = 0; ch < 4; ++ch) {
            const channel_timeline actual = capture_test::read_channel(store.manager, ch);
            const channel_timeline expected =
                capture_test::expected_channel(signal, ch, first, first + actual.end);
            ASSERT_EQ(actual, expected)
                << "channel " << ch << "\nexpected " << capture_test::describe(expected) << "\nactual   "
                << capture_test::describe(actual);
            if (expected_end >= 0) {
                EXPECT_EQ(actual.end, expected_end) << "channel " << ch;
            }
        }
    }

    std::size_t channels_with_data()
    {
        std::size_t n = 0;
        for (std::size_t ch = 0; ch < 4; ++ch)
            n += capture_test::read_channel(store.manager, ch).end > 0 ? 1 : 0;
        return n;
    }

    const sim::known_signal signal = test_signal();
};

TEST(Pe6CaptureTimes, PretriggerWaitOfTheDefaultsAt125MHz)
{
    pe6::config_t c;
    c.sample_clock.set_frequency(125000000);
    EXPECT_EQ(pe6::capture::pretrigger_wait_ms(c), 100);
    c.sample_clock.set_frequency(1000000);
    EXPECT_EQ(pe6::capture::pretrigger_wait_ms(c), 200);
}

TEST_F(Pe6Capture, KnownSignalEndsInTheStoreWithTheTriggerAtItsSample)
{
    pe6::config_t config = test_capture();
    EXPECT_EQ(run(config), -1);
    EXPECT_TRUE(core->cfg_done());
    EXPECT_TRUE(core->trig_flag());
    EXPECT_TRUE(core->ready_flag());
    EXPECT_FALSE(core->capture_running());
    EXPECT_EQ(core->status.get().state, 1);
    EXPECT_EQ(core->progress.get(), 100);
    const auto history = status_history();
    ASSERT_GE(history.size(), 5u);
    using steps = std::vector<std::pair<int, std::string>>;
    EXPECT_EQ(steps(history.end() - 5, history.end()), (steps{{2, "Preparing"},
                                                              {4, "Waiting trigger"},
                                                              {5, "Trigg'd, collecting samples"},
                                                              {8, "Streaming"},
                                                              {1, ""}}));

    // A full pre-trigger history: the trigger is the store's sample 10000.
    ASSERT_EQ(sink_log.triggers(), std::vector<qint64>{9999});
    expect_store_holds_signal(60000);

    // Slot B off: A & B; stop, gate closed, settings, start, arm, gate
    // open, and at the end stop and the gate closed again.
    // (a stop again for data still arriving after it). The last frames may
    // still be on their way when the run has ended.
    ASSERT_TRUE(test_wait::until([&] { return device->words_of(13).size() >= 3; }));
    const std::vector<std::uint32_t> run_control = device->words_of(9);
    ASSERT_GE(run_control.size(), 4u);
    EXPECT_EQ(std::vector<std::uint32_t>(run_control.begin(), run_control.begin() + 4),
              (std::vector<std::uint32_t>{0x09000000, 0x09000001, 0x09000003, 0x09000000}));
    EXPECT_EQ(run_control.back(), 0x09000000u);
    EXPECT_EQ(device->words_of(13), (std::vector<std::uint32_t>{0x0D000000, 0x0D000001, 0x0D000000}));
    EXPECT_EQ(device->words_of(1), std::vector<std::uint32_t>{0x010000C0});
    // Pre-trigger share 10000 x 255 / 60000, slot A's words, none of B.
    ASSERT_EQ(device->words_of(5).size(), 1u);
    EXPECT_EQ(device->words_of(5)[0] & 0xFFFF00u, 0x2A0000u);
    EXPECT_GT(device->words_of(5)[0] & 0xFFu, 0u);
    EXPECT_EQ(device->words().back(), 0x0D000000u);
    EXPECT_TRUE(log.contains("waiting for pretrig: 100 ms"));
    EXPECT_TRUE(log.contains("Clear any previous data"));
    EXPECT_TRUE(log.contains("Trigg'd !!"));
    const auto lines = log.lines();
    EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                           [](const std::string& l) {
                               return l.rfind("\n\rCapture done, post_trig_samples = ", 0) == 0 &&
                                      l.find(" Underrun ? false Stopping capture") != std::string::npos;
                           }),
              lines.end());
}

TEST_F(Pe6Capture, DefaultsAt125MHzWaitTheirPretriggerTimeWithShare25)
{
    pe6::config_t config;
    config.sample_clock.set_frequency(125000000);
    EXPECT_EQ(run(config), -1);
    EXPECT_TRUE(log.contains("waiting for pretrig: 100 ms"));
    ASSERT_EQ(device->words_of(5).size(), 1u);
    EXPECT_EQ((device->words_of(5)[0] >> 16) & 0xFFu, 25u);
    EXPECT_EQ(device->words_of(3), std::vector<std::uint32_t>{0x03000001});
    EXPECT_EQ(core->progress.get(), 100);
}

TEST_F(Pe6Capture, SingleModeClearsTheStoreBeforeConfiguring)
{
    EXPECT_EQ(run(test_capture()), -1);
    device->set_trigger_hold(true);
    core->start();
    ASSERT_TRUE(test_wait::until([&] { return core->status.get().state == 4; }));
    EXPECT_EQ(channels_with_data(), 0u);
    device->set_trigger_hold(false);
    ASSERT_TRUE(wait_run_end());
    EXPECT_EQ(held_code(core->exception_holder), -1);
    expect_store_holds_signal(60000);
}

TEST_F(Pe6Capture, NormalModeKeepsThePreviousCaptureUntilTheTrigger)
{
    EXPECT_EQ(run(test_capture()), -1);
    trigger_mode = hw::trigger_mode_t::normal;
    device->set_trigger_hold(true);
    core->start();
    ASSERT_TRUE(test_wait::until([&] { return core->status.get().state == 4; }));
    EXPECT_EQ(channels_with_data(), 4u);
    device->set_trigger_hold(false);
    ASSERT_TRUE(wait_run_end());
    EXPECT_EQ(held_code(core->exception_holder), -1);
    EXPECT_TRUE(core->ready_flag());
    expect_store_holds_signal(60000);
}

TEST_F(Pe6Capture, StopWhileWaitingForTheTriggerIsAbortedByTheUser)
{
    device->set_trigger_hold(true);
    core->set_config(test_capture());
    core->start();
    ASSERT_TRUE(test_wait::until([&] { return core->status.get().state == 4; }));
    core->stop();
    ASSERT_TRUE(wait_run_end());
    EXPECT_EQ(held_code(core->exception_holder), hw::HW_aborted_by_user);
    EXPECT_TRUE(log.contains("Aborted by the user"));
    // Stop, start and arm of the run, then the stop of the abort.
    ASSERT_TRUE(test_wait::until([&] { return device->words_of(9).size() >= 4; }));
    EXPECT_EQ(device->words_of(9).back(), 0x09000000u);
    EXPECT_FALSE(core->ready_flag());
    EXPECT_FALSE(core->capture_running());
}

TEST_F(Pe6Capture, StopWhileCollectingWakesTheSinkAndEndsTheRun)
{
    // The device goes on sending its last levels: the longest capture the
    // application offers would take far longer than the test.
    pe6::config_t config = test_capture();
    config.samples = pe6::limits::max_samples;
    config.post_trig_samples = config.samples - 10000;
    core->set_config(config);
    core->start();
    ASSERT_TRUE(test_wait::until([&] { return core->status.get().state == 8; }));
    core->stop();
    ASSERT_TRUE(wait_run_end());
    EXPECT_EQ(held_code(core->exception_holder), hw::HW_aborted_by_user);
    EXPECT_EQ(core->status.get().state, 1);
    ASSERT_TRUE(test_wait::until([&] { return device->words_of(9).size() >= 4; }));
    EXPECT_EQ(device->words_of(9).back(), 0x09000000u);
    EXPECT_FALSE(core->ready_flag());
}

TEST_F(Pe6Capture, UnderrunEndsTheRunNormallyWithWhatCame)
{
    device->set_stream_limit(bytes_before_trigger + 800);
    EXPECT_EQ(run(test_capture()), -1);
    EXPECT_TRUE(core->ready_flag());
    EXPECT_EQ(core->status.get().state, 1);
    const auto lines = log.lines();
    EXPECT_NE(
        std::find_if(lines.begin(), lines.end(),
                     [](const std::string& l) { return l.find(" Underrun ? true") != std::string::npos; }),
        lines.end());
    expect_store_holds_signal(-1);
}

TEST_F(Pe6Capture, BrokenRecordEndsTheRunWithNoDataAndKeepsTheRecordsBefore)
{
    device->set_broken_record(bytes_before_trigger / 8 + 100);
    EXPECT_EQ(run(test_capture()), hw::HW_no_data);
    EXPECT_TRUE(core->ready_flag());
    EXPECT_EQ(core->status.get().state, 1);
    EXPECT_TRUE(log.contains("Broken record in the device data, capture ended"));
    expect_store_holds_signal(-1);
    EXPECT_GT(capture_test::read_channel(store.manager, 0).end, 10000);
}

TEST_F(Pe6Capture, PortPulledAwayMidCaptureIsAClearErrorAndTheDataSoFarStays)
{
    device->set_pull_out_after(bytes_before_trigger + 800);
    EXPECT_EQ(run(test_capture()), hw::HW_not_open);
    EXPECT_FALSE(core->ready_flag());
    EXPECT_EQ(core->status.get().state, 1);
    EXPECT_TRUE(log.contains("Serial link lost during the capture"));
    const auto lines = log.lines();
    EXPECT_EQ(std::find_if(lines.begin(), lines.end(),
                           [](const std::string& l) { return l.find("Underrun") != std::string::npos; }),
              lines.end());
    expect_store_holds_signal(-1);
    EXPECT_GT(capture_test::read_channel(store.manager, 0).end, 10000);
    core->close();
    EXPECT_FALSE(core->capture_busy());
}

} // namespace

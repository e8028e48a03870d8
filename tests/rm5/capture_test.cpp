// RM5 capture runs against the emulator: the known signal end to end, trigger
// modes, stop, memory overflow, a broken stream and a device pulled out.

#include "hw/exception.h"

#include "rm5_fixture.h"

namespace {

using namespace rm5_test;
using capture_test::channel_timeline;

constexpr std::int64_t trigger_sample = 30000;

// Busy before the trigger (channel 8 changes every 5 samples: no repeat
// counts), long quiet stretches after it (many repeat counts).
sim::known_signal test_signal()
{
    const std::int64_t length = 90000;
    const auto busy = sim::known_signal::pattern(9, trigger_sample, trigger_sample, 17, 30);
    const auto quiet = sim::known_signal::pattern(9, length, trigger_sample, 18, 2000);
    sim::known_signal mixed(9, length, trigger_sample);
    for (std::size_t ch = 0; ch < 8; ++ch) {
        for (const auto& [sample, level] : busy.changes(ch))
            if (sample < trigger_sample)
                mixed.set_level(ch, sample, level);
    }
    for (std::int64_t sample = 0; sample < trigger_sample; sample += 5)
        mixed.set_level(8, sample, int(sample / 5 % 2));
    // No change near the end of a full capture: a record crossing the sample
    // limit lands its levels on the last sample (the sink's rule), and the
    // device's repeat records may cross it.
    const std::int64_t end = trigger_sample + 50000;
    for (std::size_t ch = 0; ch < 9; ++ch) {
        for (const auto& [sample, level] : quiet.changes(ch))
            if (sample >= trigger_sample && (sample < end - 2000 || sample > end + 2000))
                mixed.set_level(ch, sample, level);
    }
    return mixed;
}

// Records the emulator sends before the one holding the trigger sample.
constexpr std::size_t records_before_trigger = trigger_sample / 12;

rm5::config_t test_capture()
{
    rm5::config_t c;
    c.samples = 60000;
    c.post_trig_samples = 50000;
    return c;
}

class Rm5Capture : public Rm5Fixture
{
protected:
    void SetUp() override
    {
        Rm5Fixture::SetUp();
        device->load_signal(signal);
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
        for (std::size_t ch = 0; ch < 9; ++ch) {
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
        for (std::size_t ch = 0; ch < 9; ++ch)
            n += capture_test::read_channel(store.manager, ch).end > 0 ? 1 : 0;
        return n;
    }

    const sim::known_signal signal = test_signal();
};

TEST(Rm5CaptureTimes, PretriggerWaitAndFallbackReads)
{
    rm5::config_t c;
    c.sample_clock.set_frequency(100000000);
    EXPECT_EQ(rm5::capture::pretrigger_wait_ms(c), 101u);
    c.sample_clock.set_frequency(1000000);
    EXPECT_EQ(rm5::capture::pretrigger_wait_ms(c), 200u);
    EXPECT_EQ(rm5::capture::fallback_read_size(4999999), 320u);
    EXPECT_EQ(rm5::capture::fallback_read_size(5000000), 3200u);
    EXPECT_EQ(rm5::capture::fallback_read_size(24999999), 3200u);
    EXPECT_EQ(rm5::capture::fallback_read_size(25000000), 32000u);
}

TEST_F(Rm5Capture, KnownSignalEndsInTheStoreWithTheTriggerAtItsSample)
{
    EXPECT_EQ(run(test_capture()), -1);
    EXPECT_TRUE(core->cfg_done());
    EXPECT_TRUE(core->trig_flag());
    EXPECT_TRUE(core->ready_flag());
    EXPECT_EQ(core->status.get().state, 1);
    EXPECT_EQ(core->progress.get(), 100);
    // After the open's own steps, the run's.
    const auto history = status_history();
    ASSERT_GE(history.size(), 5u);
    using steps = std::vector<std::pair<int, std::string>>;
    EXPECT_EQ(steps(history.end() - 5, history.end()), (steps{{2, "Preparing"},
                                                              {4, "Waiting trigger"},
                                                              {5, "Trigg'd, collecting samples"},
                                                              {8, "Streaming"},
                                                              {1, ""}}));

    // A full pre-trigger history: the trigger is the store's sample 10000,
    // the marker on the sample before it.
    ASSERT_EQ(sink_log.triggers(), std::vector<qint64>{9999});
    expect_store_holds_signal(60000);

    const std::vector<std::uint32_t> words = device->words();
    EXPECT_EQ(device->words_of(0x09),
              (std::vector<std::uint32_t>{0x09000000, 0x09000001, 0x09000003, 0x09000000}));
    EXPECT_EQ(words.back(), 0x09000000u);
    EXPECT_TRUE(log.contains("waiting for pretrig: 100 ms"));
    EXPECT_TRUE(log.contains("Tryin USB buffer capacity reserve: 128.000000MB"));
}

TEST_F(Rm5Capture, SecondRunReplacesTheFirst)
{
    EXPECT_EQ(run(test_capture()), -1);
    EXPECT_EQ(run(test_capture()), -1);
    EXPECT_EQ(device->arms(), 2u);
    ASSERT_EQ(sink_log.triggers().back(), 9999);
    expect_store_holds_signal(60000);
}

TEST_F(Rm5Capture, SingleModeClearsTheStoreBeforeArming)
{
    EXPECT_EQ(run(test_capture()), -1);
    device->set_trigger_hold(true);
    core->start(test_capture());
    ASSERT_TRUE(test_wait::until([&] { return core->status.get().state == 4; }));
    EXPECT_EQ(channels_with_data(), 0u);
    device->set_trigger_hold(false);
    ASSERT_TRUE(wait_run_end());
    EXPECT_EQ(held_code(core->exception_holder), -1);
    expect_store_holds_signal(60000);
}

TEST_F(Rm5Capture, NormalModeKeepsThePreviousCaptureUntilTheTrigger)
{
    EXPECT_EQ(run(test_capture()), -1);
    trigger_mode = hw::trigger_mode_t::normal;
    device->set_trigger_hold(true);
    core->start(test_capture());
    ASSERT_TRUE(test_wait::until([&] { return core->status.get().state == 4; }));
    EXPECT_EQ(channels_with_data(), 9u);
    expect_store_holds_signal(60000);

    device->set_trigger_hold(false);
    ASSERT_TRUE(wait_run_end());
    EXPECT_EQ(held_code(core->exception_holder), -1);
    EXPECT_TRUE(core->ready_flag());
    expect_store_holds_signal(60000);
}

TEST_F(Rm5Capture, StopWhileWaitingForTheTriggerEndsWithinOneReadout)
{
    device->set_trigger_hold(true);
    core->start(test_capture());
    ASSERT_TRUE(test_wait::until([&] { return core->status.get().state == 4; }));
    const std::size_t readouts = device->status_readouts();
    const std::size_t redone = redone_readouts();
    core->stop();
    ASSERT_TRUE(wait_run_end());
    EXPECT_EQ(held_code(core->exception_holder), hw::HW_aborted_by_user);
    // The readout under way at the stop, and at most one more.
    EXPECT_LE(device->status_readouts(), readouts + 1 + (redone_readouts() - redone));
    EXPECT_EQ(device->words().back(), 0x09000000u);
    EXPECT_FALSE(core->ready_flag());
    EXPECT_EQ(core->status.get().state, 4);
    EXPECT_FALSE(core->capture_running());
}

TEST_F(Rm5Capture, StopAskedBetweenRunsIsForgotten)
{
    device->set_trigger_hold(true);
    core->start(test_capture());
    ASSERT_TRUE(test_wait::until([&] { return core->status.get().state == 4; }));
    core->stop();
    ASSERT_TRUE(wait_run_end());
    device->set_trigger_hold(false);
    EXPECT_EQ(run(test_capture()), -1);
    EXPECT_TRUE(core->ready_flag());
}

TEST_F(Rm5Capture, EmptyReadIsAnOverflowThatKeepsWhatCameBefore)
{
    // The memory runs dry well after the trigger, before the post-trigger
    // samples are in.
    device->set_stream_limit(16 * (records_before_trigger + 20));
    EXPECT_EQ(run(test_capture()), hw::HW_no_data);
    EXPECT_TRUE(core->ready_flag());
    EXPECT_EQ(core->status.get().state, 1);
    EXPECT_EQ(core->progress.get(), 0);
    EXPECT_EQ(device->words().back(), 0x09000000u);
    const auto history = status_history();
    ASSERT_GE(history.size(), 2u);
    EXPECT_EQ(history[history.size() - 2],
              std::make_pair(2, std::string("memory overflow occured. Cleaning up invalid data...")));
    EXPECT_EQ(history.back(), std::make_pair(1, std::string()));
    const auto lines = log.lines();
    EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                           [](const std::string& l) { return l.find("Overrun?true") != std::string::npos; }),
              lines.end());
    // Every channel ends at the same sample and holds the signal so far.
    expect_store_holds_signal(-1);
    const std::int64_t end = capture_test::read_channel(store.manager, 0).end;
    EXPECT_GT(end, 10000);
    EXPECT_LT(end, 60000);
}

TEST_F(Rm5Capture, BrokenRecordEndsTheRunWithNoDataAndKeepsTheRecordsBefore)
{
    device->set_broken_record(records_before_trigger + 100);
    EXPECT_EQ(run(test_capture()), hw::HW_no_data);
    EXPECT_TRUE(core->ready_flag());
    EXPECT_TRUE(log.contains("Broken record in the device data, capture ended"));
    expect_store_holds_signal(-1);
    EXPECT_GT(capture_test::read_channel(store.manager, 0).end, 10000);
}

TEST_F(Rm5Capture, DevicePulledOutMidCaptureIsAClearErrorAndTheDataSoFarStays)
{
    // 200 records a read at 12.5 MHz: out after the trigger's record and a
    // hundred more, before the post-trigger samples are in.
    rm5::config_t config = test_capture();
    config.sample_clock.set_frequency(12500000);
    env.faults().on_call("FT_ReadPipe", records_before_trigger / 200 + 2,
                         [this] { device->pull_out_of(env); });
    EXPECT_EQ(run(config), 1000 + 30); // D3XX "device not connected"
    EXPECT_FALSE(core->ready_flag());
    EXPECT_EQ(core->status.get().state, 1);
    expect_store_holds_signal(-1);
    EXPECT_GT(capture_test::read_channel(store.manager, 0).end, 10000);

    core->close();
    ASSERT_TRUE(test_wait::until([&] { return !core->close_busy(); }));
    EXPECT_EQ(held_code(core->exception_holder), 1000 + 30);
    EXPECT_EQ(env.d3xx().open_handle_count(), 0u);
}

TEST_F(Rm5Capture, ClosedDeviceIsRefusedAsNotOpened)
{
    core->close();
    ASSERT_TRUE(test_wait::until([&] { return !core->close_busy(); }));
    EXPECT_EQ(run(test_capture()), 1000 + 3);
}

} // namespace

// A VT7G capture run against the emulated device: what goes over the wire,
// the flags and states, the trigger modes and how a run ends.

#include "hw/vt7g/config_loader.h"

#include "vt7g_core_fixture.h"

namespace {

using namespace vt7g_test;

class Vt7gCaptureRun : public Vt7gCoreFixture
{
protected:
    static constexpr std::int64_t length = 30000;
    static constexpr std::int64_t trigger = 2000;

    // A VT7L or VT7M with a signal whose capture, 2000 samples before the
    // trigger and 20000 after it, ends in a quiet span. With as many samples
    // asked before the trigger as the signal has, the sink's sample 0 is the
    // signal's and its marker lands on the record before the trigger record;
    // the run ends with the group full at 22000 samples.
    void prepare(const std::string& sn, std::uint64_t seed = 7)
    {
        make(sn);
        signal = capture_signal(18u * device->core_count(), length, trigger, seed, {{21900, 22100}});
        device->set_capture_signal(signal);
        open_and_watch();
        configure(22000, 20000);
    }

    static vnt::step_t level_step(std::size_t channel, std::uint8_t condition)
    {
        vnt::step_t step;
        step.conditions.at(channel) = condition;
        return step;
    }

    sim::known_signal signal{1, 1, 0};
};

TEST_F(Vt7gCaptureRun, WireFlagsAndStatesOfARun)
{
    make("6405731-0001");
    // Equal totals: 90 % of the samples after the trigger, so 3000 before it.
    signal = capture_signal(18, 31000, 3000, 11, {{29900, 30100}});
    device->set_capture_signal(signal);
    open_and_watch();
    configure(30000, 30000);
    core->trigger_a().mode = vnt::mode_t::sequence;
    core->trigger_a().steps.assign(
        {level_step(0, vnt::cond::high), level_step(1, vnt::cond::low), level_step(2, vnt::cond::high)});
    const std::vector<std::uint64_t> words = [&] {
        vnt_core probe(hw::model_t::vt7l);
        probe.mode = vnt::mode_t::sequence;
        probe.steps.assign(
            {level_step(0, vnt::cond::high), level_step(1, vnt::cond::low), level_step(2, vnt::cond::high)});
        return probe.steps.build_hw_steps<std::uint64_t>();
    }();
    ASSERT_EQ(words.size(), 3u);
    device->link().clear_received();

    core->start();
    wait_ready();

    std::vector<std::uint8_t> commands;
    for (const auto& frame : capture_frames())
        commands.push_back(frame.command);
    EXPECT_EQ(commands, (std::vector<std::uint8_t>{5, 5, 5, 10, 1, 10, 10}));
    const auto enables = device->link().received(vt7g::command::capture_enable);
    ASSERT_EQ(enables.size(), 3u);
    EXPECT_EQ(enables[0].payload, (std::vector<std::uint8_t>{0}));
    EXPECT_EQ(enables[1].payload, (std::vector<std::uint8_t>{1}));
    EXPECT_EQ(enables[2].payload, (std::vector<std::uint8_t>{0}));
    const auto program = device->trigger_program(0, 0);
    ASSERT_EQ(program.size(), 3u);
    for (std::uint16_t i = 0; i < 3; ++i)
        EXPECT_EQ(program.at(i), words[i]);

    const std::vector<std::uint8_t> loaded = device->loaded_config();
    EXPECT_EQ(loaded.size(), 35u + 119u);
    vt7g::config sent(1);
    std::size_t index = 0;
    vt7g::deserialize(sent, loaded, index);
    EXPECT_EQ(sent.post_trig_samples, 27000u);
    const vt7g::group_trigger_t& master = sent.groups[0].trigger;
    EXPECT_EQ(master.engines[0].steps, 3);
    EXPECT_EQ(master.engines[0].clock, core->trigger_a().clock.get_clk());
    EXPECT_EQ(master.engines[1].steps, 0);
    EXPECT_EQ(master.engines[1].clock, 250000000u);
    // Engine B has no trigger: the master waits for both engines.
    EXPECT_EQ(master.sequence, 3);

    EXPECT_TRUE(core->cfg_done());
    EXPECT_TRUE(core->trig_flag());
    EXPECT_EQ(core->progress().get(), 100);
    EXPECT_EQ(state_history(), (std::vector<state_entry>{{2, "Preparing"},
                                                         {4, "Waiting trigger"},
                                                         {5, "Trigg'd, collecting samples"},
                                                         {8, "Streaming"},
                                                         {1, ""}}));
    EXPECT_EQ(sink_log.triggers(), (std::vector<qint64>{3000 - 1}));
    expect_store(signal, 0, 18, 30000);
}

// The flags come in order: configured before the trigger is seen, the
// trigger before the end.
TEST_F(Vt7gCaptureRun, FlagsFollowTheDevice)
{
    prepare("6405731-0001");
    device->set_trigger_on_arm(false);
    device->core_port(0).hold_at(0);
    core->start();
    ASSERT_TRUE(wait_state(4));
    EXPECT_TRUE(core->cfg_done());
    EXPECT_FALSE(core->trig_flag());
    device->fire_trigger();
    ASSERT_TRUE(wait_state(5));
    EXPECT_TRUE(core->trig_flag());
    EXPECT_FALSE(core->ready_flag());
    device->core_port(0).release();
    wait_ready();
    expect_store(signal, 0, 18, 22000);
}

TEST_F(Vt7gCaptureRun, SingleRunEmptiesTheStoreBeforeArming)
{
    prepare("6405731-0001");
    core->start();
    wait_ready();
    ASSERT_EQ(capture_test::read_channel(store->manager, 0).end, 22000);

    device->set_trigger_on_arm(false);
    core->start();
    ASSERT_TRUE(wait_state(4));
    EXPECT_EQ(capture_test::read_channel(store->manager, 0).end, 0);
    core->stop();
    EXPECT_EQ(wait_failure(), hw::HW_aborted_by_user);
}

// Normal mode keeps the previous capture shown until the next trigger.
TEST_F(Vt7gCaptureRun, NormalModeKeepsThePreviousCaptureUntilTheTrigger)
{
    prepare("6405731-0001");
    core->start();
    wait_ready();
    const capture_test::channel_timeline first = capture_test::read_channel(store->manager, 5);
    ASSERT_EQ(first.end, 22000);

    const sim::known_signal next = capture_signal(18, length, trigger, 99, {{21900, 22100}});
    device->set_capture_signal(next);
    device->set_trigger_on_arm(false);
    trigger_mode = hw::trigger_mode_t::normal;
    core->start();
    ASSERT_TRUE(wait_state(4));
    EXPECT_EQ(capture_test::read_channel(store->manager, 5), first);
    device->fire_trigger();
    wait_ready();
    expect_store(next, 0, 18, 22000);
}

// Stopped while waiting for the trigger: the device is disarmed, the run
// ends with code 8 and leaves the status as it was.
TEST_F(Vt7gCaptureRun, StopBeforeTheTrigger)
{
    prepare("6405731-0001");
    device->set_trigger_on_arm(false);
    core->start();
    ASSERT_TRUE(wait_state(4));
    const std::size_t enables = device->capture_enable_history().size();
    core->stop();
    EXPECT_EQ(wait_failure(), hw::HW_aborted_by_user);
    ASSERT_TRUE(wait_until([&] { return core->is_idle(); }));
    EXPECT_EQ(device->capture_enable_history().size(), enables + 1);
    EXPECT_EQ(device->capture_enable_history().back(), 0);
    EXPECT_EQ(core->status().get().state, 4);
    EXPECT_FALSE(core->trig_flag());
    EXPECT_FALSE(core->ready_flag());
}

// A core whose group holds its samples is no longer read while the others
// go on.
TEST_F(Vt7gCaptureRun, ACoreWithEnoughDataIsSkippedWhileTheOthersGoOn)
{
    prepare("6405732-0001");
    device->core_port(1).hold_at_sample(trigger + 500);
    core->start();
    ASSERT_TRUE(log.wait_for("Skipping data collection for 0"));
    EXPECT_FALSE(core->ready_flag());
    EXPECT_EQ(log.count("Skipping data collection for 1"), 0u);
    device->core_port(1).release();
    wait_ready();
    expect_store(signal, 0, 36, 22000);
}

// Core 1 overflows with an empty buffer after both cores delivered part of
// their data: the run cuts every channel to where the shorter core ends,
// shows the clean-up, sets ready and ends with code 13.
TEST_F(Vt7gCaptureRun, OverflowCutsTheChannelsToTheirCommonEnd)
{
    prepare("6405732-0001");
    device->core_port(0).hold_at_sample(trigger + 9000);
    device->core_port(1).hold_at_sample(trigger + 4000);
    core->start();
    std::int64_t delivered[2] = {0, 0};
    for (std::size_t i = 0; i < 2; ++i) {
        vt7g_test::wait_until([&] { return device->core_port(i).delivered() > 0; });
        const std::size_t hold = device->core_stream(i).bytes_through(trigger + (i == 0 ? 9000 : 4000));
        ASSERT_TRUE(device->core_port(i).wait_delivered(hold));
        delivered[i] = device->core_port(i).delivered_samples();
        // Everything delivered is in the group: its last sample is the
        // last delivered one, trigger - 1 being the group's sample 1999.
        ASSERT_TRUE(wait_until([&] {
            return sink->get_consumed_samples(static_cast<std::uint8_t>(i)) == delivered[i] - trigger;
        }));
    }
    ASSERT_LT(delivered[1], delivered[0]);
    device->set_overflow(1);

    EXPECT_EQ(wait_failure(), hw::HW_no_data);
    EXPECT_TRUE(core->ready_flag());
    const std::vector<state_entry> history = state_history();
    ASSERT_GE(history.size(), 2u);
    EXPECT_EQ(history[history.size() - 2],
              state_entry(2, "memory overflow occured. Cleaning up invalid data..."));
    EXPECT_EQ(history.back(), state_entry(1, ""));
    EXPECT_EQ(core->progress().get(), 0);
    EXPECT_EQ(log.count("Capture done, post_trig_samples = " + std::to_string(delivered[1] - trigger) +
                        "Overrun?true Stopping capture"),
              1u);
    const std::int64_t common_end = delivered[1] - 1;
    for (std::size_t ch = 0; ch < 36; ++ch)
        ASSERT_EQ(capture_test::read_channel(store->manager, ch).end, common_end) << "channel " << ch;
    // Core 1 (channels 0 to 17) ends there; core 0's channels are cut, the
    // store writing the first later change of a cut channel at the cut.
    expect_store(signal, 0, 18, common_end);
    for (std::size_t ch = 18; ch < 36; ++ch) {
        capture_test::channel_timeline expected = capture_test::expected_channel(signal, ch, 0, common_end);
        for (const auto& change : signal.changes(ch)) {
            if (change.first <= common_end || change.first >= delivered[0])
                continue;
            auto& changes = expected.changes;
            if (changes.back().first == common_end)
                changes.pop_back();
            if (changes.empty() || changes.back().second != change.second)
                changes.emplace_back(common_end, change.second);
            break;
        }
        const capture_test::channel_timeline actual = capture_test::read_channel(store->manager, ch);
        ASSERT_EQ(actual, expected) << "channel " << ch << "\nexpected " << capture_test::describe(expected)
                                    << "\nactual   " << capture_test::describe(actual);
    }
    EXPECT_EQ(device->capture_enable_history().back(), 0);
}

// The device's buffer level sizes the reads, in 32,000,000-byte units.
TEST_F(Vt7gCaptureRun, ReadsAreSizedByTheReportedLevel)
{
    prepare("6405731-0001");
    const std::size_t before = env.log().calls().size();
    device->set_buffer_level(0, 1);
    core->start();
    wait_ready();
    const auto calls = env.log().calls();
    std::size_t level_reads = 0;
    for (std::size_t i = before; i < calls.size(); ++i)
        if (calls[i].function == "FT_ReadPipe" && calls[i].arguments.find(", 32000000") != std::string::npos)
            ++level_reads;
    EXPECT_GT(level_reads, 0u);
    expect_store(signal, 0, 18, 22000);
}

} // namespace

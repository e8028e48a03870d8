// The PE6 core: open and start-up wait, what a start makes of the
// configuration and the trigger slots, close and disposal.

#include "busy_start_check.h"
#include "pe6_fixture.h"

#include "common/trigger_steps.h"
#include "hw/fpga_commands.h"

#include <atomic>
#include <thread>

namespace {

using namespace pe6_test;

pe6::config_t small_capture()
{
    pe6::config_t c;
    c.samples = 10000;
    c.post_trig_samples = 5000;
    return c;
}

using test_trigger::edges_within;

// A core whose capture waits for a trigger that does not come.
class Pe6WaitingRun : public Pe6Fixture
{
protected:
    bool start_waiting_run()
    {
        device->load_signal(sim::known_signal::pattern(4, 40000, 8000, 21, 30));
        open();
        device->set_trigger_hold(true);
        core->set_config(small_capture());
        core->start();
        return test_wait::until([&] { return core->status.get().state == 4; });
    }
};

TEST_F(Pe6Fixture, NoMatchingPortIsNoDeviceFoundWithIdleStatus)
{
    serial_env.serial().unplug(serial);
    try {
        core->open({serial, "PE6"});
        FAIL() << "opened";
    } catch (const hw::exception& e) {
        EXPECT_EQ(e.code(), hw::HW_no_device_found);
    }
    EXPECT_EQ(core->status.get().state, 1);
    EXPECT_TRUE(log.contains("can't find device" + serial));
    EXPECT_TRUE(core->serial_number.empty());
}

TEST_F(Pe6Fixture, ReadyDeviceOpensIdleWithItsStatus)
{
    open();
    EXPECT_TRUE(core->last_device_status.ready);
    EXPECT_EQ(core->last_device_status.fw_version, 1);
    EXPECT_EQ(core->serial_number, serial);
    EXPECT_TRUE(went_through(2, "Waiting for device startup"));
}

TEST_F(Pe6Fixture, SilentDeviceIsNotRespondingPerAttemptThenReady)
{
    device->set_silent_requests(3);
    open();
    EXPECT_EQ(log.count("Not responding..."), 3u);
    EXPECT_TRUE(core->last_device_status.ready);
}

TEST_F(Pe6Fixture, DeviceNeverReadyEndsTheWaitAfterFiftySecondsOfPolls)
{
    device->set_never_ready(true);
    EXPECT_NO_THROW(core->open({serial, "PE6"}));
    EXPECT_EQ(core->status.get().state, 0);
    EXPECT_EQ(core->status.get().text, "Unknown error");
    EXPECT_EQ(device->status_requests(), 500u);
    // The device lock is free again: a capture can take it.
    device->set_never_ready(false);
    EXPECT_EQ(run(small_capture()), -1);
}

TEST_F(Pe6Fixture, SetConfigRaisesLowLogicLevels)
{
    for (const auto& [given, kept] : std::vector<std::pair<std::uint16_t, std::uint16_t>>{
             {0, 1200}, {1199, 1200}, {1200, 1200}, {5000, 5000}}) {
        pe6::config_t c;
        c.logic_level_mv[0] = given;
        core->set_config(c);
        EXPECT_EQ(core->config.logic_level_mv[0], kept) << given;
    }
}

TEST_F(Pe6Fixture, SlotWithoutModeMakesTheSequenceBothEngines)
{
    device->load_signal(sim::known_signal::pattern(4, 40000, 8000, 21, 30));
    open();
    core->trig_engines[0].mode = vnt::mode_t::none;
    core->trig_engines[1].mode = vnt::mode_t::none;
    pe6::config_t c = small_capture();
    c.trig_sequence = 1;
    EXPECT_EQ(run(c), -1);
    EXPECT_EQ(core->config.trig_sequence, 3u);
    EXPECT_EQ(device->words_of(1), std::vector<std::uint32_t>{0x010000C0});
}

TEST_F(Pe6Fixture, ExternalTriggerModesAreRefusedBeforeAnythingIsSent)
{
    open();
    for (vnt::mode_t mode : {vnt::mode_t::external_rising, vnt::mode_t::external_falling}) {
        core->trig_engines[1].mode = mode;
        device->clear_words();
        EXPECT_EQ(run(small_capture()), hw::HW_invalid_configration);
        EXPECT_TRUE(device->words().empty());
        EXPECT_FALSE(core->capture_running());
    }
}

// A window at or beyond the longest the engine counts runs on the clock of
// the largest divider that fits the 8-bit code (125 MHz / 255): 1.043 ms
// rounds to the counter's 511 ticks, a one-second window (from a file or a
// script; the editor refuses it) saturates at them.
TEST_F(Pe6Fixture, LongWindowsRunOnTheLargestDividerCode)
{
    device->load_signal(sim::known_signal::pattern(4, 40000, 8000, 21, 30));
    open();
    for (double window_s : {1.043e-3, 1.0}) {
        SCOPED_TRACE(window_s);
        core->trig_engines[0].mode = vnt::mode_t::sequence;
        core->trig_engines[0].steps.assign(edges_within(window_s));
        device->clear_words();
        EXPECT_EQ(run(small_capture()), -1);
        EXPECT_EQ(core->config.trig_clock[0].get_frequency(), 490196u);
        EXPECT_EQ(device->words_of(7), std::vector<std::uint32_t>{hw::fpga_command(7, 254)});
        const std::vector<std::uint64_t> program = device->trigger_program(0);
        ASSERT_FALSE(program.empty());
        EXPECT_EQ((program.back() >> 21) & 0x1FF, 511u);
    }
}

TEST_F(Pe6WaitingRun, CloseDuringACaptureReturnsOnceTheRunHasLetGo)
{
    ASSERT_TRUE(start_waiting_run());
    std::atomic<bool> closed{false};
    std::thread closer([&] {
        core->close();
        closed = true;
    });
    // The run holds the device until it ends: here by a stop.
    EXPECT_TRUE(core->capture_running());
    EXPECT_FALSE(closed);
    core->stop();
    closer.join();
    EXPECT_TRUE(closed);
    EXPECT_FALSE(core->capture_running());
    EXPECT_EQ(held_code(core->exception_holder), hw::HW_aborted_by_user);
}

TEST_F(Pe6WaitingRun, ReleasingTheCoreEndsAWaitingCaptureAndStopsTheLink)
{
    ASSERT_TRUE(start_waiting_run());
    core.reset();
    // Nothing of the core is left running: its port can be opened again.
    auto again = hw::make_core<pe6::core>(event, sink, log.fn(), trigger_mode);
    again->open({serial, "PE6"});
    EXPECT_EQ(again->status.get().state, 1);
}

// A Stop asked right after the start, before the run's thread has begun,
// is the run's: it ends stopped, and a close that follows never takes the
// link from under it.
TEST_F(Pe6Fixture, StopRightAfterStartEndsTheRunBeforeTheClose)
{
    device->load_signal(sim::known_signal::pattern(4, 40000, 8000, 21, 30));
    open();
    device->set_trigger_hold(true);
    core->set_config(small_capture());
    core->start();
    core->stop();
    std::atomic<bool> closed{false};
    std::thread closer([&] {
        core->close();
        closed = true;
    });
    EXPECT_TRUE(test_wait::until([&] { return closed.load(); }));
    // Lets a close go that waits for a run the first stop missed.
    core->stop();
    closer.join();
    EXPECT_FALSE(core->capture_busy());
    EXPECT_EQ(held_code(core->exception_holder), hw::HW_aborted_by_user);
}

TEST_F(Pe6Fixture, StopWithoutACaptureDoesNothing)
{
    open();
    device->clear_words();
    core->stop();
    core->close();
    EXPECT_TRUE(device->words().empty());
}

TEST_F(Pe6WaitingRun, StartWhileARunWaitsForItsTriggerIsBusyAndLeavesThatRunAlone)
{
    ASSERT_TRUE(start_waiting_run());
    test_support::expect_start_busy_while_a_run_waits(*core, [&] { core->start(); });
}

} // namespace

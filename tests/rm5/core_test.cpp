// The RM5 core: open and start-up wait, what a start makes of the
// configuration and the trigger engines, close and disposal.

#include "common/trigger_steps.h"
#include "hw/d3xx/d3xx_device.h"
#include "hw/exception.h"

#include "busy_start_check.h"
#include "rm5_fixture.h"

namespace {

using namespace rm5_test;

// A signal the emulator streams after every arm.
sim::known_signal small_signal()
{
    // The trigger is at sample 8000 of 40000, which leaves more samples on either side than
    // small_capture asks for: 5000 before it and 5000 after.
    return sim::known_signal::pattern(9, 40000, 8000, 21, 30);
}

rm5::config_t small_capture()
{
    rm5::config_t c;
    c.samples = 10000;
    c.post_trig_samples = 5000;
    return c;
}

using test_trigger::edges_within;

// A core whose capture waits for a trigger that does not come.
class Rm5WaitingRun : public Rm5Fixture
{
protected:
    // The hold has to be set before start, or the run could trigger and finish before the test
    // acts on it. Returns true once the status reaches state 4, waiting for the trigger.
    bool start_waiting_run()
    {
        device->load_signal(small_signal());
        device->set_trigger_hold(true);
        open();
        core->start(small_capture());
        return test_wait::until([&] { return core->status.get().state == 4; });
    }
};

TEST_F(Rm5Fixture, AbsentDeviceIsNoDeviceFoundWithIdleStatus)
{
    device->pull_out_of(env);
    try {
        core->open({serial, "RM5-CORE"});
        FAIL() << "opened";
    } catch (const hw::exception& e) {
        EXPECT_EQ(e.code(), hw::HW_no_device_found);
    }
    EXPECT_EQ(core->status.get().state, 1);
}

TEST_F(Rm5Fixture, ReadyDeviceOpensIdleWithItsStatus)
{
    device->set_version(7);
    open();
    EXPECT_TRUE(core->last_device_status.ready);
    EXPECT_EQ(core->last_device_status.fw_version, 7);
    EXPECT_EQ(device->status_readouts(), 1u + redone_readouts());
    EXPECT_EQ(core->serial_number, serial);
    EXPECT_TRUE(hw::opened_serials().contains(serial));
}

// A device that stays unready raises no exception: open gives up by count and reports through the
// status. Repeated readouts are added to the 50.
TEST_F(Rm5Fixture, DeviceNeverReadyEndsTheWaitAfterFiftyPolls)
{
    device->set_ready(false);
    EXPECT_NO_THROW(core->open({serial, "RM5-CORE"}));
    EXPECT_EQ(core->status.get().state, 0);
    EXPECT_EQ(core->status.get().text, "Unknown error");
    EXPECT_EQ(device->status_readouts(), 50u + redone_readouts());
}

TEST_F(Rm5Fixture, StartRaisesLowLogicLevels)
{
    device->load_signal(small_signal());
    open();
    rm5::config_t config = small_capture();
    // 1200 mV is the lowest level a start lets through, so 0 and 1199 are raised and 3300 stays.
    config.logic_level_mv = {0, 1199, 3300};
    EXPECT_EQ(run(config), -1);
    EXPECT_EQ(core->config.logic_level_mv, (std::array<std::uint16_t, 3>{1200, 1200, 3300}));
    // Codes 255, 255 and 148 for channels 1-3, 4-6 and 7-9.
    EXPECT_EQ(device->words_of(0x04).back(), 0x0494FFFFu);
}

TEST_F(Rm5Fixture, EngineModesSetTheExternalTriggerAndTheSequence)
{
    device->load_signal(small_signal());
    open();
    core->trig_engines[0].mode = vnt::mode_t::external_rising;
    core->trig_engines[1].mode = vnt::mode_t::none;
    rm5::config_t config = small_capture();
    // Both polarities start at 0, so A's 1 has to come from its rising mode, while B, whose engine
    // is off, keeps the configured value.
    config.ext_trig_polarity = {0, 0};
    EXPECT_EQ(run(config), -1);
    EXPECT_EQ(core->config.ext_trig_enable, (std::array<std::uint8_t, 2>{1, 0}));
    EXPECT_EQ(core->config.ext_trig_polarity[0], 1);
    EXPECT_EQ(core->config.ext_trig_polarity[1], 0); // left as it was
    EXPECT_EQ(core->config.trig_sequence, 3u);
    // In the enable and polarity fields engine A is the low bit and B the high one, so the value 1
    // means A alone.
    const std::uint32_t control = device->words_of(0x01).back();
    EXPECT_EQ((control >> 8) & 3u, 1u);  // enables A, B
    EXPECT_EQ((control >> 10) & 3u, 1u); // polarities A, B
    EXPECT_EQ((control >> 6) & 3u, 3u);  // "A & B"

    core->trig_engines[0].mode = vnt::mode_t::external_falling;
    core->trig_engines[1].mode = vnt::mode_t::external_rising;
    config.trig_sequence = 1;
    EXPECT_EQ(run(config), -1);
    EXPECT_EQ(core->config.ext_trig_enable, (std::array<std::uint8_t, 2>{1, 1}));
    EXPECT_EQ(core->config.ext_trig_polarity, (std::array<std::uint8_t, 2>{0, 1}));
    EXPECT_EQ(core->config.trig_sequence, 1u);
}

// A one-second window (from a file or a script; the editor refuses it) runs
// on the clock of the largest divider the 8-bit code holds (125 MHz / 255),
// the window saturated at the counter's 511 ticks.
TEST_F(Rm5Fixture, WindowBeyondTheEngineRunsOnTheLargestDividerCode)
{
    device->load_signal(small_signal());
    open();
    core->trig_engines[0].mode = vnt::mode_t::sequence;
    core->trig_engines[0].steps.assign(edges_within(1.0));
    // Drops the words sent so far, so that the comparison below sees just this run's 0x07 word.
    device->clear_words();
    EXPECT_EQ(run(small_capture()), -1);
    // 125 MHz / 255 is 490196 Hz rounded down, and the code sent is one less than the divisor:
    // 254, or 0xFE.
    EXPECT_EQ(core->config.trig_clock[0].get_frequency(), 490196u);
    EXPECT_EQ(device->words_of(0x07), std::vector<std::uint32_t>{0x070000FEu});
    const std::vector<std::uint64_t> program = device->trigger_program(0);
    ASSERT_FALSE(program.empty());
    // The count is a nine-bit field, so 511 is its highest value. One second would take 490196
    // ticks; 511 of them last about 1.04 ms.
    EXPECT_EQ((program.back() >> 21) & 0x1FF, 511u);
}

TEST_F(Rm5WaitingRun, CloseUnderAWaitingCaptureStopsItThenCloses)
{
    ASSERT_TRUE(start_waiting_run());

    // close can return before the work is done, so both the close and the capture are waited for.
    core->close();
    ASSERT_TRUE(test_wait::until([&] { return !core->close_busy() && !core->capture_busy(); }));
    EXPECT_EQ(held_code(core->exception_holder), hw::HW_aborted_by_user);
    EXPECT_EQ(env.d3xx().open_handle_count(), 0u);
    // The capture had stopped the device before the handle went.
    const std::vector<std::string> calls = env.log().texts("FT_");
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back().rfind("FT_Close", 0), 0u);
    EXPECT_EQ(device->words().back(), 0x09000000u);
}

TEST_F(Rm5WaitingRun, ReleasingTheCoreEndsAWaitingCaptureAndClosesTheDevice)
{
    ASSERT_TRUE(start_waiting_run());
    // Nothing waits after reset, so the capture must be stopped and the handle closed by the time
    // it returns.
    core.reset();
    EXPECT_EQ(env.d3xx().open_handle_count(), 0u);
    EXPECT_EQ(device->words().back(), 0x09000000u);
}

// A stop with no run to end must not be remembered, or it would abort the next start.
TEST_F(Rm5Fixture, StopWithoutACaptureDoesNothing)
{
    open();
    core->stop();
    device->load_signal(small_signal());
    EXPECT_EQ(run(small_capture()), -1);
    EXPECT_TRUE(core->ready_flag());
}

TEST_F(Rm5WaitingRun, StartWhileARunWaitsForItsTriggerIsBusyAndLeavesThatRunAlone)
{
    ASSERT_TRUE(start_waiting_run());
    test_support::expect_start_busy_while_a_run_waits(*core, [&] { core->start(small_capture()); });
}

} // namespace

// The PA2 core: open, the device lock, close and reopen, the configuration
// of the next start.

#include "hw/drivers/driver-libusb/opened_devices.h"
#include "hw/exception.h"

#include "pa2_fixture.h"

#include <algorithm>
#include <atomic>
#include <memory>

namespace {

using namespace pa2_test;

using Pa2Core = CoreFixture;

bool registered(const std::string& serial)
{
    const auto records = libusb::opened_devices().records();
    return std::any_of(records.begin(), records.end(),
                       [&](const libusb::device_info& record) { return record.serial == serial; });
}

// A trigger that the default (all low) signal never meets keeps a run
// waiting for it.
void never_trigger(pa2::core& core)
{
    vnt::step_t step;
    step.conditions.at(0) = vnt::cond::high;
    core.trigger.steps.append(step);
}

// The open waits in milliseconds of test time where the test needs them to
// pass without a reply; a wait whose reply must come keeps its length.
hw::timing_profile open_waits(std::int64_t first_ms, std::int64_t second_ms)
{
    hw::timing_profile timing = sim::fast_timing();
    timing.pa2_open_wait_ms = first_ms;
    timing.pa2_open_recheck_ms = second_ms;
    return timing;
}

class Pa2ShortOpenWaits : public CoreFixture
{
protected:
    Pa2ShortOpenWaits() : CoreFixture(open_waits(20, 20)) {}
};

class Pa2ShortSecondWait : public CoreFixture
{
protected:
    Pa2ShortSecondWait() : CoreFixture(open_waits(sim::fast_timing().pa2_open_wait_ms, 20)) {}
};

TEST_F(Pa2ShortOpenWaits, OpenPrintsNR8AndFailsWithCode12AfterTheWait)
{
    try {
        core->open("6401317-0999");
        ADD_FAILURE() << "opened";
    } catch (const hw::exception& e) {
        EXPECT_EQ(e.code(), hw::HW_not_responding);
    }
    EXPECT_EQ(printed.count("NR8\n"), 1u);
    EXPECT_EQ(core->status().get().state, 2);
    EXPECT_EQ(core->status().get().text, "Waiting for device startup");
    EXPECT_TRUE(core->is_idle());
}

TEST_F(Pa2ShortSecondWait, ADeviceThatAnswersOnlyTheFirstRequestFailsWithCode12)
{
    auto asked = std::make_shared<std::atomic<int>>(0);
    auto answering = device.get();
    device->link().on(pa2::command::status, [asked, answering](const sim::velcom_device_end::frame&) {
        if ((*asked)++ == 0)
            answering->send_status();
    });
    try {
        core->open(default_serial);
        ADD_FAILURE() << "opened";
    } catch (const hw::exception& e) {
        EXPECT_EQ(e.code(), hw::HW_not_responding);
    }
    EXPECT_EQ(printed.count("Error: not responding 7\n"), 1u);
    EXPECT_EQ(printed.count("NR8\n"), 0u);
    // The second request reached the device, which kept silent.
    EXPECT_TRUE(until([&] { return asked->load() == 2; }));
}

TEST_F(Pa2Core, OpenRegistersTheDeviceAndTwoStatusRequestsAreAnswered)
{
    core->open(default_serial);
    EXPECT_TRUE(registered(default_serial));
    // The devices monitor counts it as connected while the core works with it.
    EXPECT_TRUE(hw::opened_serials().contains(default_serial));
    EXPECT_EQ(device->link().count(pa2::command::status), 2u);
    EXPECT_EQ(core->status().get().state, 2);
    EXPECT_EQ(core->status().get().text, "Waiting for device startup");
    EXPECT_EQ(core->device_status().text, "PA2 1.0");
    EXPECT_TRUE(core->is_idle());
}

TEST_F(Pa2Core, OpenOnAnOpenDeviceOnlyRepeatsTheTwoRequests)
{
    core->open(default_serial);
    const std::size_t opens = env.log().count("libusb_open");
    core->open(default_serial);
    EXPECT_EQ(env.log().count("libusb_open"), opens);
    EXPECT_EQ(device->link().count(pa2::command::status), 4u);
}

TEST_F(Pa2Core, OpenWhileARunHoldsTheLockFailsWithCode7)
{
    never_trigger(*core);
    core->open(default_serial);
    core->start();
    ASSERT_TRUE(until([&] { return core->cfg_done(); })) << describe_failure();
    try {
        core->open(default_serial);
        ADD_FAILURE() << "opened";
    } catch (const hw::exception& e) {
        EXPECT_EQ(e.code(), hw::HW_busy);
    }
    EXPECT_EQ(core->status().get().state, 1);
    EXPECT_EQ(core->status().get().text, "");
    core->stop();
    ASSERT_TRUE(wait_failure());
    EXPECT_EQ(failure_code(), hw::HW_aborted_by_user);
}

TEST_F(Pa2Core, IsIdleIsFalseFromTheRunsStartToItsEnd)
{
    never_trigger(*core);
    core->open(default_serial);
    EXPECT_TRUE(core->is_idle());
    core->start();
    ASSERT_TRUE(until([&] { return core->cfg_done(); })) << describe_failure();
    EXPECT_FALSE(core->is_idle());
    core->stop();
    ASSERT_TRUE(wait_failure());
    EXPECT_TRUE(core->is_idle());
}

TEST_F(Pa2Core, CloseThenOpenRegistersTheDeviceAgainWithoutAnotherPing)
{
    core->open(default_serial);
    ASSERT_TRUE(until([&] { return core->answered(); }));
    core->close();
    ASSERT_TRUE(until([&] { return !registered(default_serial) && core->is_idle(); }));
    EXPECT_EQ(env.usb().open_handle_count(), 0u);
    // Counted once the first open has ended: on a slow machine it may ask
    // again before its answer is seen.
    const std::size_t pings = device->link().count(pa2::command::ping);

    core->open(default_serial);
    EXPECT_TRUE(registered(default_serial));
    EXPECT_EQ(env.usb().open_handle_count(), 1u);
    EXPECT_TRUE(core->answered());
    EXPECT_EQ(device->link().count(pa2::command::ping), pings);
    EXPECT_FALSE(core->has_failed()) << describe_failure();
}

// An open right after a close (an abort's, while a run goes) waits for the
// close: its stop request and its closing of the handle fall before the
// open, never on the open device or on the run started after it.
TEST_F(Pa2Core, OpenRightAfterACloseWaitsForItAndTheNextRunEnds)
{
    pa2::config cfg;
    cfg.total_samples = 100000000;
    cfg.post_trigger_samples = 1500;
    cfg.sampling_rate = 25000000;
    core->set_config(cfg);
    core->open(default_serial);
    core->start();
    ASSERT_TRUE(until([&] { return core->cfg_done() || core->has_failed(); })) << describe_failure();
    core->stop();
    core->close();

    core->open(default_serial);
    EXPECT_EQ(env.usb().open_handle_count(), 1u);
    EXPECT_FALSE(core->has_failed()) << describe_failure();
    cfg.total_samples = 2000;
    core->set_config(cfg);
    core->start();
    ASSERT_TRUE(until([&] { return core->ready_flag() || core->has_failed(); }));
    EXPECT_FALSE(core->has_failed()) << describe_failure();
    EXPECT_EQ(env.usb().open_handle_count(), 1u);
}

TEST_F(Pa2Core, SetConfigStoresTheRecordWithRunClear)
{
    pa2::config cfg;
    cfg.total_samples = 2000;
    cfg.post_trigger_samples = 1500;
    cfg.sampling_rate = 25000000;
    cfg.target_voltage = 1800;
    cfg.run = 1;
    core->set_config(cfg);
    pa2::config expected = cfg;
    expected.run = 0;
    EXPECT_EQ(core->get_config(), expected);
}

// A Stop asked right after the start, before the run's thread has begun,
// is the run's: it ends stopped, lets the device go and leaves it disarmed.
TEST_F(Pa2Core, StopRightAfterStartEndsTheRun)
{
    never_trigger(*core);
    core->open(default_serial);
    core->start();
    core->stop();
    ASSERT_TRUE(wait_failure());
    EXPECT_EQ(failure_code(), hw::HW_aborted_by_user);
    EXPECT_TRUE(until([&] { return core->is_idle(); }));
    EXPECT_FALSE(device->armed());
}

TEST_F(Pa2Core, StopWithoutARunDoesNothing)
{
    core->open(default_serial);
    core->stop();
    EXPECT_TRUE(core->is_idle());
    EXPECT_FALSE(core->has_failed()) << describe_failure();
}

using Pa2CoreDeathTest = Pa2Core;

TEST_F(Pa2CoreDeathTest, OpenWithTheSerialOfAnotherModelBreaksTheModelInvariant)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(core->open("6403125-0001"), "hw::get_model\\(serial\\) == hw::model_t::pa2");
}

} // namespace

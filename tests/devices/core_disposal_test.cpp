/*
 * Checks that releasing a core made by hw::make_core stops its thread and closes its link in the
 * right order. Small structs take the place of the real cores, and the simulated driver libraries
 * log the calls made to them. A test opens the link, often clears the log, resets the core and
 * compares the calls that remain. The tests at the end use hw::core_thread by itself, for errors
 * that escape a body and for a repeated start.
 */
#include "common/wait_until.h"
#include "features/devices/core_disposal.h"
#include "features/devices/core_thread.h"
#include "hw/d3xx/d3xx_device.h"
#include "hw/d3xx/d3xx_gpio.h"
#include "hw/drivers/driver-libusb/libusb_handle.h"
#include "hw/drivers/driver-libusb/opened_devices.h"
#include "hw/drivers/ftdi/d2xx_device.h"
#include "hw/exception.h"
#include "hw/simulated/sim_environment.h"
#include "vel_cpp/utils/vel_exception_holder.h"
#include "vel_cpp/utils/vel_semaphore.h"

#include <gtest/gtest.h>

#include <atomic>

// Cores shaped like the family cores: an exception holder first (destroyed
// last), events, the link, and the worker threads last (joined first).
namespace {

using namespace std::chrono_literals;

struct ftdi_core
{
    vel::exception_holder errors;
    vel::semaphore event{1, 0};
    d2xx::device link;
    std::atomic<bool> capturing{false};
    // Members are destroyed in reverse order, so being last lets the thread end while the link and
    // the flag its body uses still exist.
    hw::core_thread capture;

    void start_capture()
    {
        // Set before the thread starts; otherwise the loop could find it false and end without a
        // read.
        capturing = true;
        capture.start(
            [this] {
                while (capturing) {
                    link.read(1);
                    std::this_thread::sleep_for(1ms);
                }
            },
            errors, event);
    }
};

struct d3xx_core
{
    vel::exception_holder errors;
    d3xx::device link;
    // The pins are built from link, so link must be declared before them.
    d3xx_gpio pin0{link, 0};
    d3xx_gpio pin1{link, 1};
};

struct usb_core
{
    vel::exception_holder errors;
    libusb::handle link;
};

struct config_record
{
    int channels = 9;
};

// Keeps the names in call order and drops the arguments, so a test can compare a sequence
// directly.
std::vector<std::string> functions(sim::call_log& log)
{
    std::vector<std::string> names;
    for (const sim::call& c : log.calls()) {
        names.push_back(c.function);
    }
    return names;
}

class CoreDisposal : public ::testing::Test
{
protected:
    // Built anew for each test. As a fixture member it outlives the core held in the test body, so
    // the calls made on disposal still find their simulated library.
    sim::environment env;
};

TEST_F(CoreDisposal, FtdiCoreStopsItsThreadThenClosesItsLink)
{
    env.d2xx().plug(std::make_shared<sim::d2xx_device>("6403121A1", "Halvin KT1"));
    auto core = hw::make_core<ftdi_core>();
    core->link.open("6403121A1");
    core->start_capture();
    // Two reads prove that the capture loop is running before the core is taken down.
    ASSERT_TRUE(env.log().wait_for_count("FT_Read", 2, std::chrono::milliseconds(test_wait::generous_ms)));
    // The loop runs until this flag is false, so a reset with it still true would wait on a body
    // that does not end by itself.
    core->capturing = false; // the workspace closes the core first
    core.reset();
    const std::vector<std::string> calls = functions(env.log());
    // Guards the step back of two from the end below.
    ASSERT_GE(calls.size(), 2u);
    // The capture thread is joined before the link goes: nothing follows the close.
    EXPECT_EQ(std::vector<std::string>(calls.end() - 2, calls.end()),
              (std::vector<std::string>{"FT_GetModemStatus", "FT_Close"}));
    EXPECT_EQ(env.log().count("FT_Close"), 1u);
    EXPECT_EQ(env.d2xx().open_handle_count(), 0u);
}

TEST_F(CoreDisposal, FtdiCoreWithAClosedLinkMakesNoCall)
{
    env.d2xx().plug(std::make_shared<sim::d2xx_device>("6403121A1", "Halvin KT1"));
    auto core = hw::make_core<ftdi_core>();
    core->link.open("6403121A1");
    core->link.close();
    // Drops the calls of the open and the explicit close, so a second close on disposal would
    // show.
    env.log().clear();
    core.reset();
    EXPECT_TRUE(env.log().calls().empty());
}

TEST_F(CoreDisposal, FtdiCloseFailureDoesNotLeaveTheDestructor)
{
    env.d2xx().plug(std::make_shared<sim::d2xx_device>("6403121A1", "Halvin KT1"));
    auto core = hw::make_core<ftdi_core>();
    core->link.open("6403121A1");
    // Makes the close done on disposal fail. An exception that left a destructor would normally
    // end the whole program through std::terminate.
    env.faults().fail_call("FT_Close", 1, 4);
    EXPECT_NO_THROW(core.reset());
}

TEST_F(CoreDisposal, D3xxCoreClosesItsDeviceOnlyWhenOpen)
{
    {
        // This link is never opened, so its disposal must not reach the library at all.
        auto never_opened = hw::make_core<d3xx_core>();
    }
    EXPECT_TRUE(env.log().calls().empty());

    env.d3xx().plug(std::make_shared<sim::d3xx_device>("6404620A0001", "RM5-CORE"));
    auto core = hw::make_core<d3xx_core>();
    // The device is plugged in as 6404620A0001 and opened by the first six digits of that serial
    // number.
    ASSERT_EQ(core->link.open("640462", "RM5-CORE", 0), d3xx::status::ok);
    // The pin is set before the log is cleared. The lone FT_Close expected below therefore also
    // says that disposal makes no further call for the pins.
    core->pin0.set_output(true);
    env.log().clear();
    core.reset();
    EXPECT_EQ(functions(env.log()), std::vector<std::string>{"FT_Close"});
    EXPECT_EQ(env.d3xx().open_handle_count(), 0u);
}

TEST_F(CoreDisposal, UsbCoreClosesItsDeviceBeforeTheContext)
{
    env.usb().plug(std::make_shared<sim::usb_device>(0x1FC9, 0x4E19, "6401317-0001"));
    auto core = hw::make_core<usb_core>();
    // The context has to exist before a device can be opened. On the way out the order turns
    // round, as libusb wants device handles closed before libusb_exit.
    core->link.init_context();
    libusb::device_info wanted;
    wanted.vendor_id = 0x1FC9;
    wanted.product_id = 0x4E19;
    wanted.serial = "6401317-0001";
    ASSERT_TRUE(core->link.open(wanted));
    env.log().clear();
    core.reset();
    EXPECT_EQ(functions(env.log()), (std::vector<std::string>{"libusb_close", "libusb_exit"}));
    EXPECT_TRUE(libusb::opened_devices().records().empty());
    EXPECT_EQ(env.usb().open_handle_count(), 0u);
    EXPECT_EQ(env.usb().misuse_count(), 0u);
}

TEST_F(CoreDisposal, ConfigurationRecordNeedsNothing)
{
    auto record = hw::make_core<config_record>();
    // A weak pointer does not own the record, so its expiry shows that make_core left no other
    // owner behind.
    std::weak_ptr<config_record> watch = record;
    record.reset();
    EXPECT_TRUE(watch.expired());
    EXPECT_TRUE(env.log().calls().empty());
}

TEST(CoreThread, KeepsWhatEscapesTheBodyAndSignalsTheCore)
{
    vel::exception_holder errors;
    vel::semaphore event(1, 0);
    {
        // The inner scope ends the worker before the holder is read, so the thread can no longer
        // be writing to it.
        hw::core_thread worker;
        worker.start([] { throw hw::exception(hw::HW_not_responding); }, errors, event);
        EXPECT_TRUE(event.wait({5000, false}));
    }
    try {
        errors.rethrow_if_set();
        FAIL() << "nothing held";
    } catch (const hw::exception& e) {
        EXPECT_EQ(e.code(), hw::HW_not_responding);
    }
}

TEST(CoreThread, StartingAgainJoinsThePreviousThread)
{
    vel::exception_holder errors;
    vel::semaphore event(1, 0);
    std::atomic<int> runs{0};
    hw::core_thread worker;
    worker.start([&] { ++runs; }, errors, event);
    // The second start must wait for the first body to end, which is why both increments are
    // certain to be counted.
    worker.start([&] { ++runs; }, errors, event);
    worker.join();
    EXPECT_FALSE(worker.joinable());
    EXPECT_EQ(runs, 2);
    // Both bodies ended normally, so the event must stay unsignalled; the wait of 1 is there to
    // run out.
    EXPECT_FALSE(event.wait({1, false}));
}

} // namespace

/*
 * Checks the simulation that other hardware tests rest on: the timing profile it installs, planned
 * failures, the call log, and the simulated D3XX and USB devices. The first tests use the plan and
 * the log on their own, the last ones a whole sim::environment. That environment replaces the
 * global hw::timing() while it lives and puts the former profile back when destroyed.
 */
#include "hw/drivers/driver-libusb/libusb_handle.h"
#include "hw/simulated/sim_environment.h"

#include "common/wait_until.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

TEST(TimingProfile, DefaultsAreTheProgramsValues)
{
    const hw::timing_profile defaults;
    EXPECT_EQ(defaults.scan_period_ms, 2500);
    EXPECT_EQ(defaults.quiet_bus_ms, 200);
    EXPECT_EQ(defaults.device_timeout_scale, 1.0);
}

TEST(SimulatedEnvironment, InstallsAndRestoresTheTimingProfile)
{
    const hw::timing_profile before = hw::timing();
    {
        sim::environment env;
        EXPECT_EQ(hw::timing().scan_period_ms, sim::fast_timing().scan_period_ms);
    }
    EXPECT_EQ(hw::timing().scan_period_ms, before.scan_period_ms);
}

TEST(FaultPlan, FailsTheNthCallCountedFromNow)
{
    sim::fault_plan plan;
    EXPECT_FALSE(plan.begin_call("FT_Read"));
    // Counting starts here, so the FT_Read above does not count. The next call runs the action
    // planned for call 1 and passes, the one after it fails with 4, and the third passes again, as
    // the failure strikes once.
    plan.fail_call("FT_Read", 2, 4);
    int actions = 0;
    plan.on_call("FT_Read", 1, [&] { ++actions; });
    EXPECT_FALSE(plan.begin_call("FT_Read"));
    EXPECT_EQ(actions, 1);
    EXPECT_EQ(plan.begin_call("FT_Read"), std::optional<int>(4));
    EXPECT_FALSE(plan.begin_call("FT_Read"));
    EXPECT_FALSE(plan.begin_call("FT_Write"));
}

TEST(CallLog, WaitsForCallsFromOtherThreads)
{
    sim::call_log log;
    std::thread caller([&] {
        for (int i = 0; i < 3; ++i) {
            log.record("d2xx", "FT_ListDevices", "number only");
        }
    });
    EXPECT_TRUE(log.wait_for_count("FT_ListDevices", 3, std::chrono::milliseconds(test_wait::generous_ms)));
    // Joined first, so that no further call can arrive and the wait for a fourth has to run out.
    caller.join();
    EXPECT_FALSE(log.wait_for_count("FT_ListDevices", 4, std::chrono::milliseconds(1)));
    // Part of the function name is enough to find the call. The text is made of the function and
    // its detail, without the library name.
    EXPECT_EQ(log.texts("FT_List").front(), "FT_ListDevices(number only)");
}

TEST(SimulatedDevices, DeviceTimeoutWaitsForLateData)
{
    hw::timing_profile timing = sim::fast_timing();
    timing.device_timeout_scale = 1.0;
    sim::environment env(timing);
    sim::d3xx_device device("6404620A0001", "RM5-CORE");
    std::thread producer([&] {
        // The delay makes it likely that take() below starts with nothing queued and has to wait
        // for the bytes.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        device.queue_pipe_data({1, 2});
    });
    EXPECT_EQ(device.take(2, test_wait::generous_ms), (std::vector<std::uint8_t>{1, 2}));
    producer.join();
    EXPECT_TRUE(device.take(1, 1).empty());
}

TEST(SimulatedDevices, UsbBulkEndpoints)
{
    sim::environment env;
    auto device = std::make_shared<sim::usb_device>(0x1FC9, 0x4E19, "6401317-0001");
    env.usb().plug(device);
    libusb::device_info wanted;
    wanted.vendor_id = 0x1FC9;
    wanted.product_id = 0x4E19;
    wanted.serial = "6401317-0001";
    libusb::handle link;
    link.init_context();
    ASSERT_TRUE(link.open(wanted));
    // Calls the simulated libusb directly with the device of the handle, so the interface is
    // claimed by hand.
    libusb::usb_api& usb = env.usb();
    ASSERT_EQ(usb.claim_interface(link.device(), 1), 0);
    EXPECT_EQ(device->claimed_interfaces(), std::set<int>{1});

    std::uint8_t out[3] = {0x55, 0xAA, 0x01};
    int transferred = 0;
    EXPECT_EQ(usb.bulk_transfer(link.device(), 0x01, out, 3, transferred, 100), 0);
    EXPECT_EQ(transferred, 3);
    EXPECT_EQ(device->written(0x01), (std::vector<std::uint8_t>{0x55, 0xAA, 0x01}));

    std::uint8_t in[8] = {};
    EXPECT_EQ(usb.bulk_transfer(link.device(), 0x81, in, 8, transferred, 100), libusb::error::timeout);
    // Set back from the 3 of the write before.
    EXPECT_EQ(transferred, 0);
    device->queue_bulk_in(0x81, {9, 8, 7});
    // Two of the three queued bytes fit the length asked for, and they come in the order queued.
    EXPECT_EQ(usb.bulk_transfer(link.device(), 0x81, in, 2, transferred, 100), 0);
    EXPECT_EQ(transferred, 2);
    EXPECT_EQ(in[0], 9);

    env.usb().unplug("6401317-0001");
    // The handle still holds its device after the unplugging; the transfer reports the loss, and
    // closing afterwards counts as no misuse.
    EXPECT_EQ(usb.bulk_transfer(link.device(), 0x81, in, 8, transferred, 100), libusb::error::no_device);
    link.close();
    EXPECT_EQ(env.usb().misuse_count(), 0u);
}

} // namespace

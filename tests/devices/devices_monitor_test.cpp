#include "features/devices/devices_monitor.h"
#include "features/devices/rm3_serials.h"
#include "hw/device_identification.h"
#include "hw/drivers/ftdi/d2xx_device.h"
#include "hw/drivers/ftdi/ftdi_lock.h"
#include "hw/serial_registry.h"
#include "hw/simulated/sim_environment.h"
#include "log_capture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <ctime>
#include <thread>

namespace {

using namespace std::chrono_literals;

constexpr const char* list_count_call = "FT_ListDevices(number only)";

class DevicesMonitor : public ::testing::Test
{
protected:
    void TearDown() override
    {
        monitor.reset();
        hw::opened_serials().remove(kt1);
        hw::rm3_serials().remove(kt1);
    }

    void start()
    {
        monitor = std::make_unique<devices_monitor>();
        QObject::connect(monitor.get(), &devices_monitor::list_changed, [this] { ++signals_seen; });
        devices_monitor::cb_struct callbacks;
        callbacks.device_connected = [this](const std::string& serial) { record(connected, serial); };
        callbacks.device_disconnected = [this](const std::string& serial) { record(disconnected, serial); };
        monitor->set_callbacks(callbacks);
    }

    // Waits until at least passes whole scan passes ran from now on.
    void wait_passes(std::size_t passes)
    {
        const std::size_t started = env.log().count_text(list_count_call);
        ASSERT_TRUE(env.log().wait_for_text(list_count_call, started + passes + 1, 10s));
    }

    void plug_kt1() { env.d2xx().plug(std::make_shared<sim::d2xx_device>(kt1, "Halvin KT1")); }

    void record(std::vector<std::string>& serials, const std::string& serial)
    {
        std::lock_guard<std::mutex> lock(callback_mutex);
        serials.push_back(serial);
    }

    std::vector<std::string> copy(const std::vector<std::string>& serials)
    {
        std::lock_guard<std::mutex> lock(callback_mutex);
        return serials;
    }

    const std::string kt1 = "6403121A00001";
    sim::environment env;
    log_capture log;
    std::unique_ptr<devices_monitor> monitor;
    std::atomic<int> signals_seen{0};
    std::mutex callback_mutex;
    std::vector<std::string> connected;
    std::vector<std::string> disconnected;
};

TEST_F(DevicesMonitor, DemoDevicesInTableOrderWithGreyedPictures)
{
    start();
    wait_passes(1);
    EXPECT_TRUE(monitor->get_devices().empty());
    const auto demo = monitor->get_demo_devices();
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"6405731-DEMO", "VT7L"},   {"6405732-DEMO", "VT7M"}, {"6405733-DEMO", "VT7H"},
        {"6401317-DEMO", "PA2"},    {"6404610-DEMO", "RM3"},  {"6404611-DEMO", "RM3i"},
        {"6404620-DEMO", "RM5"},    {"6404621-DEMO", "RM5i"}, {"6403121-DEMO", "KT1"},
        {"6403122-DEMO", "KT2"},    {"6403123-DEMO", "KT3"},  {"6403124-DEMO", "KT4"},
        {"6402390-DEMO", "MIRROW"}, {"6403125-DEMO", "PE6"},
    };
    ASSERT_EQ(demo.size(), expected.size());
    for (std::size_t i = 0; i < demo.size(); ++i) {
        EXPECT_EQ(demo[i].serial, expected[i].first);
        EXPECT_EQ(demo[i].description, expected[i].second);
        EXPECT_EQ(demo[i].picture, hw::get_device_picture(expected[i].first, false));
        EXPECT_NE(demo[i].picture.find("_off.png"), std::string::npos);
        EXPECT_EQ(demo[i].product_link, hw::get_product_url(expected[i].first));
    }
    EXPECT_EQ(signals_seen, 0);
}

TEST_F(DevicesMonitor, DevicePresentAtTheFirstScanIsReportedOnce)
{
    plug_kt1();
    hw::rm3_serials().add(kt1);
    start();
    wait_passes(3);
    EXPECT_EQ(log.count("++++++++++ Device", kt1), 1u);
    EXPECT_EQ(signals_seen, 1);
    EXPECT_EQ(copy(connected), std::vector<std::string>{kt1});
    EXPECT_TRUE(monitor->is_connected(kt1));
    EXPECT_FALSE(hw::rm3_serials().contains(kt1));
    const auto devices = monitor->get_devices();
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0].description, "Halvin KT1");
    EXPECT_EQ(devices[0].picture, hw::get_device_picture(kt1, true));
}

TEST_F(DevicesMonitor, UnpluggingReportsTheDisconnection)
{
    plug_kt1();
    start();
    wait_passes(1);
    hw::rm3_serials().add(kt1);
    env.d2xx().unplug(kt1);
    wait_passes(2);
    EXPECT_EQ(log.count("---------- Device", kt1), 1u);
    EXPECT_EQ(copy(disconnected), std::vector<std::string>{kt1});
    EXPECT_EQ(signals_seen, 2);
    EXPECT_FALSE(monitor->is_connected(kt1));
    EXPECT_FALSE(hw::rm3_serials().contains(kt1));

    env.d2xx().plug(std::make_shared<sim::d2xx_device>(kt1, "Halvin KT1"));
    wait_passes(2);
    EXPECT_EQ(log.count("++++++++++ Device", kt1), 2u);
    EXPECT_EQ(signals_seen, 3);
}

TEST_F(DevicesMonitor, UnpluggingADeviceHeldOpenIsSilent)
{
    plug_kt1();
    start();
    wait_passes(1);
    hw::opened_serials().add(kt1);
    env.d2xx().unplug(kt1);
    wait_passes(2);
    EXPECT_EQ(log.count("~~~~~~~~~~ Device", kt1), 1u);
    EXPECT_EQ(log.count("---------- Device"), 0u);
    EXPECT_TRUE(copy(disconnected).empty());
    EXPECT_EQ(signals_seen, 1);
    EXPECT_FALSE(hw::opened_serials().contains(kt1));
    EXPECT_FALSE(monitor->is_connected(kt1));
}

TEST_F(DevicesMonitor, DeviceTheProgramHoldsOpenCountsAsConnected)
{
    hw::opened_serials().add(kt1);
    plug_kt1();
    start();
    wait_passes(2);
    // Found on the bus but already the program's own: no news.
    EXPECT_EQ(log.count("++++++++++ Device"), 0u);
    EXPECT_EQ(signals_seen, 0);
    EXPECT_TRUE(monitor->is_connected(kt1));
    EXPECT_TRUE(monitor->get_devices().size() == 1);
    // Not listed any more, still held open.
    env.d2xx().unplug(kt1);
    wait_passes(1);
    hw::opened_serials().add(kt1);
    EXPECT_TRUE(monitor->get_devices().empty());
    EXPECT_TRUE(monitor->is_connected(kt1));
}

TEST_F(DevicesMonitor, ListsEveryDriverStackOnceEach)
{
    env.d2xx().plug(std::make_shared<sim::d2xx_device>("6404620A0001", "FT2232 from D2XX"));
    env.usb().plug(std::make_shared<sim::usb_device>(0x1FC9, 0x4E17, "6405732-0001"));
    env.usb().plug(std::make_shared<sim::usb_device>(0x1FC9, 0x4E17, "6405999-0001"));
    env.usb().plug(std::make_shared<sim::usb_device>(0x1FC9, 0x4E19, "6401317-0003"));
    env.d3xx().plug(std::make_shared<sim::d3xx_device>("6404620A0001", "RM5"));
    env.d3xx().plug(std::make_shared<sim::d3xx_device>("6404621A0002", "RM5"));
    start();
    wait_passes(1);
    std::vector<std::pair<std::string, std::string>> listed;
    for (const auto& record : monitor->get_devices()) {
        listed.emplace_back(record.serial, record.description);
    }
    EXPECT_EQ(listed, (std::vector<std::pair<std::string, std::string>>{
                          {"6404620A0001", "FT2232 from D2XX"},
                          {"6405732-0001", "VT7M"},
                          {"6405999-0001", "UNKNOWN"},
                          {"6401317-0003", "PA2"},
                          {"6404621A0002", "RM5"},
                      }));
    EXPECT_EQ(signals_seen, 5);
    EXPECT_EQ(env.usb().misuse_count(), 0u);
}

TEST_F(DevicesMonitor, FailingListingsAreLoggedOnceAndTheScanGoesOn)
{
    plug_kt1();
    env.usb().plug(std::make_shared<sim::usb_device>(0x1FC9, 0x4E19, "6401317-0003"));
    env.d3xx().set_loadable(d3xx::variant::wu, false);
    env.faults().fail_call("libusb_init", 1, -99);
    env.faults().fail_call("libusb_init", 2, -99);
    start();
    wait_passes(4);
    EXPECT_EQ(log.count("no D3XX devices listed", "could not load the dynamic library"), 1u);
    EXPECT_EQ(log.count("no libusb devices listed", "-99"), 1u);
    EXPECT_TRUE(monitor->is_connected(kt1));
    // libusb started at the third try.
    EXPECT_TRUE(monitor->is_connected("6401317-0003"));
    EXPECT_EQ(env.log().count("libusb_init"), 3u);

    // The D3XX library shows up later: its devices are listed from then on.
    env.d3xx().set_loadable(d3xx::variant::wu, true);
    env.d3xx().plug(std::make_shared<sim::d3xx_device>("6404620A0001", "RM5"));
    wait_passes(2);
    EXPECT_TRUE(monitor->is_connected("6404620A0001"));
}

TEST_F(DevicesMonitor, StoppingLeavesTheLibusbContext)
{
    start();
    wait_passes(1);
    monitor.reset();
    EXPECT_EQ(env.usb().context_references(), 0);
    EXPECT_EQ(env.usb().misuse_count(), 0u);
}

TEST_F(DevicesMonitor, BusyD2xxLinkHoldsTheScanBack)
{
    hw::timing_profile timing = sim::fast_timing();
    timing.quiet_bus_ms = 60;
    hw::set_timing(timing);
    plug_kt1();
    d2xx::device link;
    link.open(kt1);
    hw::opened_serials().add(kt1);
    start();
    wait_passes(1);

    std::atomic<bool> busy{true};
    std::thread traffic([&] {
        while (busy) {
            link.is_connected();
            std::this_thread::sleep_for(2ms);
        }
    });
    std::this_thread::sleep_for(70ms);
    const std::size_t before = env.log().count_text(list_count_call);
    std::this_thread::sleep_for(150ms);
    // At most a pass that had already passed its wait.
    EXPECT_LE(env.log().count_text(list_count_call), before + 1);
    busy = false;
    traffic.join();
    EXPECT_TRUE(env.log().wait_for_text(list_count_call, before + 2, 10s));
}

TEST_F(DevicesMonitor, QuietBusWaitSleeps)
{
    hw::timing_profile timing = sim::fast_timing();
    timing.quiet_bus_ms = 60000;
    hw::set_timing(timing);
    d2xx::restart_stamp();
    start();
    const std::clock_t cpu_before = std::clock();
    std::this_thread::sleep_for(100ms);
    const double cpu_ms = 1000.0 * static_cast<double>(std::clock() - cpu_before) / CLOCKS_PER_SEC;
    EXPECT_LT(cpu_ms, 50.0);
    EXPECT_EQ(env.log().count_text(list_count_call), 0u);
    const auto stop_started = std::chrono::steady_clock::now();
    monitor.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - stop_started, 1s);
}

TEST_F(DevicesMonitor, DestructionDoesNotWaitForTheScanPeriod)
{
    hw::timing_profile timing = sim::fast_timing();
    timing.scan_period_ms = 60000;
    hw::set_timing(timing);
    start();
    wait_passes(0);
    const auto stop_started = std::chrono::steady_clock::now();
    monitor.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - stop_started, 1s);
}

TEST(DevicesMonitorSingleton, StopsItsScanBeforeTheProcessEnds)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            sim::environment env;
            devices_monitor* monitor = devices_monitor::instance();
            if (monitor != devices_monitor::instance()) {
                std::_Exit(3);
            }
            env.log().wait_for_text(list_count_call, 2, 10s);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace

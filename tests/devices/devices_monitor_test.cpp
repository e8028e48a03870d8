#include "features/devices/devices_monitor.h"
#include "features/devices/eeprom/product_id_tool.h"
#include "features/devices/rm3_serials.h"
#include "hw/device_identification.h"
#include "hw/drivers/ftdi/d2xx_device.h"
#include "hw/drivers/ftdi/ftdi_lock.h"
#include "hw/serial_registry.h"
#include "hw/simulated/sim_environment.h"
#include "log_capture.h"

#include "common/wait_until.h"

#include <QFile>
#include <QtEndian>
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <limits>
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

    // Listens first, then starts scanning, as the program does.
    void start()
    {
        monitor = std::make_unique<devices_monitor>();
        subscribe();
        monitor->start();
    }

    void subscribe()
    {
        QObject::connect(monitor.get(), &devices_monitor::list_changed, [this] { ++signals_seen; });
        devices_monitor::cb_struct callbacks;
        callbacks.device_connected = [this](const std::string& serial) { record(connected, serial); };
        callbacks.device_disconnected = [this](const std::string& serial) { record(disconnected, serial); };
        monitor->set_callbacks(callbacks);
    }

    // Destroys the monitor. Its waits end at once when it stops; the limit
    // only fails a stop that never comes.
    void stop()
    {
        auto stopped = std::async(std::launch::async, [this] { monitor.reset(); });
        ASSERT_EQ(stopped.wait_for(std::chrono::milliseconds(test_wait::generous_ms)),
                  std::future_status::ready);
    }

    // Keeps the shortest time since the last D2XX operation seen by any
    // listing made outside the test thread (the monitor's).
    void watch_listings()
    {
        env.faults().on_every_call("FT_ListDevices", [this] {
            if (std::this_thread::get_id() == test_thread) {
                return;
            }
            const std::int64_t age_ms = d2xx::stamp_age_ms();
            std::int64_t youngest = youngest_listing_ms.load();
            while (age_ms < youngest && !youngest_listing_ms.compare_exchange_weak(youngest, age_ms)) {
            }
        });
    }

    // Waits until at least passes whole scan passes ran from now on.
    void wait_passes(std::size_t passes)
    {
        const std::size_t started = env.log().count_text(list_count_call);
        ASSERT_TRUE(env.log().wait_for_text(list_count_call, started + passes + 1,
                                            std::chrono::milliseconds(test_wait::generous_ms)));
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
    const std::thread::id test_thread = std::this_thread::get_id();
    std::atomic<std::int64_t> youngest_listing_ms{std::numeric_limits<std::int64_t>::max()};
    sim::environment env;
    log_capture log;
    std::unique_ptr<devices_monitor> monitor;
    std::atomic<int> signals_seen{0};
    std::mutex callback_mutex;
    std::vector<std::string> connected;
    std::vector<std::string> disconnected;
};

// The width and height a PNG file announces; 0 x 0 for no PNG.
std::pair<quint32, quint32> png_size(const std::string& path)
{
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly))
        return {0, 0};
    const QByteArray head = file.read(24);
    if (head.size() < 24 || !head.startsWith("\x89PNG\r\n\x1a\n") || head.mid(12, 4) != "IHDR")
        return {0, 0};
    const auto word = [&](int at) { return qFromBigEndian<quint32>(head.constData() + at); };
    return {word(16), word(20)};
}

// Every model the dialogs can show has its picture, present and greyed.
TEST(DevicePictures, EveryModelHasItsPictureAndItsGreyedForm)
{
    devices_monitor monitor;
    for (const devices_monitor::device_record& demo : monitor.get_demo_devices()) {
        SCOPED_TRACE(demo.description);
        const std::string present = devices_monitor::get_device_picture(demo.serial, true);
        const std::string absent = devices_monitor::get_device_picture(demo.serial, false);
        const auto [width, height] = png_size(present);
        EXPECT_GE(width, 200u);
        EXPECT_GE(height, 100u);
        EXPECT_EQ(png_size(absent), png_size(present));
        QFile a(QString::fromStdString(present));
        QFile b(QString::fromStdString(absent));
        ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
        EXPECT_NE(a.readAll(), b.readAll()) << "the greyed form is a picture of its own";
    }
}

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

// The first scan announces the devices already attached: whoever listens
// must have subscribed before it runs.
TEST_F(DevicesMonitor, ScanningWaitsForStartSoNoAnnouncementIsMissed)
{
    plug_kt1();
    monitor = std::make_unique<devices_monitor>();
    // Built, not started: it lists nothing however long one waits.
    EXPECT_FALSE(env.log().wait_for_text(list_count_call, 1, 200ms));
    subscribe();
    monitor->start();
    monitor->start();
    wait_passes(2);
    EXPECT_EQ(copy(connected), std::vector<std::string>{kt1});
    EXPECT_EQ(signals_seen, 1);
    EXPECT_EQ(log.count("++++++++++ Device  " + kt1 + "  connected"), 1u);
}

TEST_F(DevicesMonitor, DevicePresentAtTheFirstScanIsReportedOnce)
{
    plug_kt1();
    hw::rm3_serials().add(kt1);
    start();
    wait_passes(3);
    EXPECT_EQ(log.count("++++++++++ Device  " + kt1 + "  connected"), 1u);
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
    EXPECT_EQ(log.count("---------- Device  " + kt1 + "  disconnected"), 1u);
    EXPECT_EQ(copy(disconnected), std::vector<std::string>{kt1});
    EXPECT_EQ(signals_seen, 2);
    EXPECT_FALSE(monitor->is_connected(kt1));
    EXPECT_FALSE(hw::rm3_serials().contains(kt1));

    env.d2xx().plug(std::make_shared<sim::d2xx_device>(kt1, "Halvin KT1"));
    wait_passes(2);
    EXPECT_EQ(log.count("++++++++++ Device  " + kt1 + "  connected"), 2u);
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
    EXPECT_EQ(log.count("~~~~~~~~~~ Device  " + kt1 + "  removed from list"), 1u);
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

// A failing listing is logged once, however many scans fail; a D3XX
// library that is not there is no failure of the monitor's (the library's
// loader tells of it).
TEST_F(DevicesMonitor, FailingListingsAreLoggedOnceAndTheScanGoesOn)
{
    plug_kt1();
    env.usb().plug(std::make_shared<sim::usb_device>(0x1FC9, 0x4E19, "6401317-0003"));
    env.d3xx().set_loadable(d3xx::variant::wu, false);
    env.faults().fail_call("libusb_init", 1, -99);
    env.faults().fail_call("libusb_init", 2, -99);
    start();
    wait_passes(4);
    EXPECT_EQ(log.count("no D3XX devices listed"), 0u);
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

// D2XX traffic denser than the quiet time holds every listing back: each one
// comes at least the quiet time after the last D2XX operation, however the
// machine schedules the two threads.
TEST_F(DevicesMonitor, EveryListingComesAfterTheQuietTime)
{
    hw::timing_profile timing = sim::fast_timing();
    timing.quiet_bus_ms = 60;
    hw::set_timing(timing);
    plug_kt1();
    d2xx::device link;
    link.open(kt1);
    hw::opened_serials().add(kt1);
    watch_listings();
    start();
    wait_passes(1);

    for (int i = 0; i < 100; ++i) {
        link.is_connected();
        std::this_thread::sleep_for(2ms);
    }
    // Once the bus is quiet the scan goes on.
    wait_passes(2);
    EXPECT_GE(youngest_listing_ms.load(), 60);
}

// A product-id rewrite is one bus operation for the scan: no listing in the
// middle of its 128 EEPROM writes, none within the quiet time after it.
TEST_F(DevicesMonitor, ProductIdRewriteIsNeverListedInTheMiddle)
{
    hw::timing_profile timing = sim::fast_timing();
    timing.quiet_bus_ms = 20;
    hw::set_timing(timing);
    plug_kt1();
    watch_listings();
    start();
    wait_passes(1);

    // Halfway through the writes, the scan gets every chance to list.
    bool listed_in_the_middle = false;
    env.faults().on_call("FT_WriteEE", 64, [&] {
        const std::size_t listed = env.log().count_text(list_count_call);
        listed_in_the_middle = env.log().wait_for_text(list_count_call, listed + 1, 300ms);
    });
    ftdi_eeprom::product_id_tool tool(std::make_shared<ftdi_eeprom::d2xx_program_data_writer>(), 0ms);
    ASSERT_TRUE(tool.set_pid(0x6015));

    EXPECT_FALSE(listed_in_the_middle);
    wait_passes(1);
    EXPECT_GE(youngest_listing_ms.load(), 20);
}

// What this checks: while the bus is never quiet the monitor lists nothing,
// and stopping ends its wait for a quiet bus. That the wait sleeps instead of
// polling is measured by bench_devices_monitor.
TEST_F(DevicesMonitor, NoListingOnABusyBusAndStopEndsTheWait)
{
    hw::timing_profile timing = sim::fast_timing();
    timing.quiet_bus_ms = 3600 * 1000;
    hw::set_timing(timing);
    d2xx::restart_stamp();
    start();
    stop();
    EXPECT_EQ(env.log().count_text(list_count_call), 0u);
}

TEST_F(DevicesMonitor, StopEndsThePauseBetweenScans)
{
    hw::timing_profile timing = sim::fast_timing();
    timing.scan_period_ms = 3600 * 1000;
    hw::set_timing(timing);
    start();
    // The first scan, whenever it ran: the next one is an hour away.
    ASSERT_TRUE(
        env.log().wait_for_text(list_count_call, 1, std::chrono::milliseconds(test_wait::generous_ms)));
    stop();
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
            monitor->start();
            env.log().wait_for_text(list_count_call, 2, std::chrono::milliseconds(test_wait::generous_ms));
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace

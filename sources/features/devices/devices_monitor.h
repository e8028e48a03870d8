#pragma once

#include "hw/device_entry.h"
#include "vel_cpp/utils/vel_guarded_callback.h"
#include "vel_cpp/utils/vel_guarded_set.h"

#include <QObject>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace libusb {
class handle;
}

// Knows which of the maker's devices are attached. A background thread lists
// the bus through D2XX, libusb and D3XX, keeps the current list and reports
// each device that comes or goes by a log line, the callbacks and
// list_changed. A listing that fails (a missing driver library, a libusb that
// cannot start) is logged once and the scan goes on without it.
//
// Scanning begins with start(), so that whoever listens connects to
// list_changed and sets the callbacks first: the first scan announces every
// device already attached, and nothing may miss it.
class devices_monitor : public QObject
{
    Q_OBJECT

public:
    // A device as the user interface shows it.
    struct device_record
    {
        std::string serial;
        std::string description;
        std::string picture;
        std::string product_link;
    };

    // Called from the scan thread, with no monitor lock held. Each call
    // runs the callback current when it begins.
    struct cb_struct
    {
        std::function<void(const std::string& serial)> device_disconnected = [](const std::string&) {};
        std::function<void(const std::string& serial)> device_connected = [](const std::string&) {};
    };

    // The process-wide monitor, created on first use; its first user
    // subscribes, then calls start(). Its thread is stopped when the
    // application object goes, and at the latest before the registries it
    // uses are destroyed at exit.
    static devices_monitor* instance();

    // Not scanning yet. The program uses instance(), tests make their own.
    devices_monitor();
    // Stops and joins the scan thread.
    ~devices_monitor() override;

    // Starts the scan thread; later calls do nothing.
    void start();

    std::vector<device_record> get_devices() const;
    std::vector<device_record> get_demo_devices() const;
    // Listed by the last scan, or held open by a family core.
    bool is_connected(const std::string& serial) const;

    // Replacing a callback returns once no call of the one it replaced is
    // running (unless made from inside that call): whatever the old one
    // reaches may go right after. An empty callback does nothing.
    void set_callback(std::function<void(const std::string& serial)> device_disconnected);
    void set_callbacks(cb_struct callbacks);

    // Display look-ups by serial number.
    static std::string get_model_name(const std::string& serial);
    static std::string get_device_picture(const std::string& serial, bool online);
    static std::string get_product_url(const std::string& serial);

signals:
    void list_changed();

private:
    void stop();
    void thread_task();
    // Waits until no D2XX operation ran for the quiet time, then lists the
    // FTDI devices. False when the monitor is stopping.
    bool list_ftdi_on_quiet_bus(std::vector<hw::device_entry>& entries);
    bool pause_ms(std::int64_t duration_ms);
    void scan(const std::vector<hw::device_entry>& ftdi_entries, libusb::handle& usb, bool& usb_ready);
    void report_changes(const std::vector<hw::device_entry>& old_entries,
                        const std::vector<hw::device_entry>& new_entries);
    void listing_failed(const std::string& listing, const std::string& reason);
    void listing_succeeded(const std::string& listing);
    template <class Listing>
    auto guarded(const std::string& listing, Listing&& list) -> decltype(list());

    vel::guarded_callback<const std::string&> device_disconnected_;
    vel::guarded_callback<const std::string&> device_connected_;
    mutable std::mutex monitor_mutex_;
    vel::guarded_set<hw::device_entry> devices_;
    std::vector<device_record> demo_devices_;
    std::map<std::string, std::string> listing_failures_;

    std::mutex pause_mutex_;
    std::condition_variable stop_requested_;
    // Guarded by pause_mutex_.
    bool started_ = false;
    std::atomic<bool> running_{false};
    std::thread scan_thread_;
};

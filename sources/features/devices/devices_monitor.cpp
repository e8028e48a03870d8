/*
 * Keeps a list of attached devices up to date from a background thread and announces the
 * differences between one scan and the next. Each round lists the FTDI devices once their bus has
 * been quiet long enough, then the libusb and D3XX ones, merges the results and swaps them in
 * under monitor_mutex_. Changes are reported after that lock is released. A listing that throws is
 * logged and counts as empty, so one broken driver does not hold up the others. Starting and
 * stopping go through pause_mutex_, and the pauses of the thread end early once running_ is
 * cleared.
 */
#include "features/devices/devices_monitor.h"

#include "features/devices/rm3_serials.h"
#include "hw/d3xx/d3xx_library.h"
#include "hw/d3xx/d3xx_listing.h"
#include "hw/device_identification.h"
#include "hw/driver_exceptions.h"
#include "hw/drivers/driver-libusb/libusb_handle.h"
#include "hw/drivers/driver-libusb/libusb_listing.h"
#include "hw/drivers/driver-libusb/opened_devices.h"
#include "hw/drivers/driver-libusb/usb_api.h"
#include "hw/drivers/ftdi/d2xx_api.h"
#include "hw/drivers/ftdi/d2xx_listing.h"
#include "hw/drivers/ftdi/ftdi_lock.h"
#include "hw/exception.h"
#include "hw/serial_registry.h"
#include "hw/timing_profile.h"

#include <QCoreApplication>
#include <QDebug>

#include <algorithm>
#include <memory>

namespace {

constexpr std::uint16_t velomar_vendor_id = 0x1FC9;
constexpr std::uint16_t vt7g_product_id = 0x4E17;
constexpr std::uint16_t pa2_product_id = 0x4E19;

struct demo_row
{
    const char* serial;
    const char* description;
};

constexpr demo_row demo_table[] = {
    {"6405731-DEMO", "VT7L"},   {"6405732-DEMO", "VT7M"}, {"6405733-DEMO", "VT7H"}, {"6401317-DEMO", "PA2"},
    {"6404610-DEMO", "RM3"},    {"6404611-DEMO", "RM3i"}, {"6404620-DEMO", "RM5"},  {"6404621-DEMO", "RM5i"},
    {"6403121-DEMO", "KT1"},    {"6403122-DEMO", "KT2"},  {"6403123-DEMO", "KT3"},  {"6403124-DEMO", "KT4"},
    {"6402390-DEMO", "MIRROW"}, {"6403125-DEMO", "PE6"},
};

// The picture and the link are looked up from the serial number alone; online only selects the
// picture.
devices_monitor::device_record make_record(const hw::device_entry& entry, bool online)
{
    return {entry.serial, entry.description, devices_monitor::get_device_picture(entry.serial, online),
            devices_monitor::get_product_url(entry.serial)};
}

// A listed USB device whose serial number names no model still shows up.
std::string description_of(const std::string& serial)
{
    try {
        return devices_monitor::get_model_name(serial);
    } catch (const hw::exception&) {
        return "UNKNOWN";
    }
}

QString text(const std::string& value)
{
    return QString::fromStdString(value);
}

// The process-wide objects the scan thread uses are made before the monitor,
// so that they are destroyed after it at exit.
void touch_process_state()
{
    hw::opened_serials();
    hw::rm3_serials();
    hw::timing();
    d2xx::touch_process_state();
    d2xx::backend();
    d3xx::touch_process_state();
    libusb::opened_devices();
    libusb::enumeration_lock();
    libusb::backend();
}

// Set once the holder below has ended: an application that outlives it (a
// static one) must not reach it from its post routine.
std::atomic<bool> holder_ended{false};

struct instance_holder
{
    ~instance_holder() { holder_ended = true; }
    std::mutex mutex;
    std::unique_ptr<devices_monitor> monitor;
};

instance_holder& holder()
{
    static instance_holder process_monitor;
    return process_monitor;
}

// Qt calls this while the application object is being destroyed. Resetting the pointer runs the
// monitor's destructor, which joins the scan thread before the application is gone.
void stop_at_application_end()
{
    if (holder_ended) {
        return; // the holder stopped the monitor when it ended
    }
    instance_holder& h = holder();
    std::lock_guard<std::mutex> lock(h.mutex);
    h.monitor.reset();
}

} // namespace

devices_monitor* devices_monitor::instance()
{
    // Must stay ahead of the holder() call: function statics are destroyed in reverse order of
    // construction, so what is made here outlives the monitor.
    static const bool touched = (touch_process_state(), true);
    (void)touched;
    instance_holder& h = holder();
    std::lock_guard<std::mutex> lock(h.mutex);
    if (!h.monitor) {
        h.monitor = std::make_unique<devices_monitor>();
        // Without an application object there is no end to hook into; the monitor then lives until
        // the holder is destroyed at exit.
        if (QCoreApplication::instance()) {
            qAddPostRoutine(stop_at_application_end);
        }
    }
    return h.monitor.get();
}

devices_monitor::devices_monitor()
{
    // Needed here too for a monitor made directly, without instance().
    touch_process_state();
    for (const demo_row& row : demo_table) {
        demo_devices_.push_back(make_record({row.serial, row.description}, false));
    }
}

devices_monitor::~devices_monitor()
{
    stop();
}

void devices_monitor::start()
{
    std::lock_guard<std::mutex> lock(pause_mutex_);
    if (started_) {
        return;
    }
    started_ = true;
    // Raised before the thread starts, so a destruction at any time stops it.
    running_ = true;
    scan_thread_ = std::thread([this] { thread_task(); });
}

void devices_monitor::stop()
{
    // The thread is moved out under the lock but joined without it. The scan thread takes
    // pause_mutex_ in pause_ms, so a join with the mutex held would never return.
    std::thread scanning;
    {
        std::lock_guard<std::mutex> lock(pause_mutex_);
        // A start() after this does nothing.
        started_ = true;
        // Cleared under the mutex the pause waits with, so the scan thread cannot test running_,
        // miss the notification and sleep out its full time.
        running_ = false;
        scanning = std::move(scan_thread_);
    }
    stop_requested_.notify_all();
    if (scanning.joinable()) {
        scanning.join();
    }
}

std::vector<devices_monitor::device_record> devices_monitor::get_devices() const
{
    std::lock_guard<std::mutex> lock(monitor_mutex_);
    std::vector<device_record> records;
    for (const hw::device_entry& entry : devices_.values()) {
        records.push_back(make_record(entry, true));
    }
    return records;
}

std::vector<devices_monitor::device_record> devices_monitor::get_demo_devices() const
{
    std::lock_guard<std::mutex> lock(monitor_mutex_);
    return demo_devices_;
}

bool devices_monitor::is_connected(const std::string& serial) const
{
    std::lock_guard<std::mutex> lock(monitor_mutex_);
    for (const hw::device_entry& entry : devices_.values()) {
        if (entry.serial == serial) {
            return true;
        }
    }
    return hw::opened_serials().contains(serial);
}

void devices_monitor::set_callback(std::function<void(const std::string& serial)> device_disconnected)
{
    device_disconnected_.set(std::move(device_disconnected));
}

void devices_monitor::set_callbacks(cb_struct callbacks)
{
    // The two callbacks are replaced one after the other, not in one step: a scan running
    // meanwhile may call the new one of this pair and still the old one of the other.
    device_disconnected_.set(std::move(callbacks.device_disconnected));
    device_connected_.set(std::move(callbacks.device_connected));
}

std::string devices_monitor::get_model_name(const std::string& serial)
{
    return hw::get_model_name(serial);
}

std::string devices_monitor::get_device_picture(const std::string& serial, bool online)
{
    // The pictures are resources of this library: registered before the
    // first path to them is handed out.
    static std::once_flag pictures_registered;
    std::call_once(pictures_registered, [] { Q_INIT_RESOURCE(device_pics); });
    return hw::get_device_picture(serial, online);
}

std::string devices_monitor::get_product_url(const std::string& serial)
{
    return hw::get_product_url(serial);
}

void devices_monitor::thread_task()
{
    // Starting from an empty list makes the first scan report the devices already attached, except
    // those held open.
    devices_.assign({});
    libusb::handle usb;
    bool usb_ready = false;
    while (running_) {
        std::vector<hw::device_entry> ftdi_entries;
        if (!list_ftdi_on_quiet_bus(ftdi_entries)) {
            break;
        }
        // What escapes a scan is logged and the loop goes on after the usual period. Let out of
        // the thread function, it would end the process through std::terminate.
        try {
            scan(ftdi_entries, usb, usb_ready);
        } catch (const std::exception& e) {
            qWarning() << "Device scan failed:" << e.what();
        } catch (...) {
            qWarning() << "Device scan failed";
        }
        if (!pause_ms(hw::timing().scan_period_ms)) {
            break;
        }
    }
}

bool devices_monitor::pause_ms(std::int64_t duration_ms)
{
    std::unique_lock<std::mutex> lock(pause_mutex_);
    // The predicate covers spurious wake-ups and a stop that came before the wait. A duration of
    // zero or less returns at once, and the result still tells whether to go on.
    stop_requested_.wait_for(lock, std::chrono::milliseconds(duration_ms), [this] { return !running_; });
    return running_;
}

// Runs one listing and turns an exception into an empty result: no devices for a list, false for
// the libusb start-up. The caller cannot tell a failed listing from an empty one, so devices known
// from it drop out of the list and are treated as gone.
template <class Listing>
auto devices_monitor::guarded(const std::string& listing, Listing&& list) -> decltype(list())
{
    try {
        auto found = list();
        listing_succeeded(listing);
        return found;
    } catch (const libusb::exception& e) {
        listing_failed(listing, std::string(e.what()) + " " + std::to_string(e.code()));
    } catch (const std::exception& e) {
        listing_failed(listing, e.what());
    } catch (...) {
        listing_failed(listing, "unknown error");
    }
    return {};
}

void devices_monitor::listing_failed(const std::string& listing, const std::string& reason)
{
    // Only a change of reason is logged. Four failures in a row with reasons A, A, B, A give three
    // lines: the second A matches the stored reason and is skipped.
    auto found = listing_failures_.find(listing);
    if (found != listing_failures_.end() && found->second == reason) {
        return;
    }
    listing_failures_[listing] = reason;
    qWarning().noquote() << "Device scan: no" << text(listing) << "devices listed:" << text(reason);
}

void devices_monitor::listing_succeeded(const std::string& listing)
{
    // Forgetting the old reason lets the same failure be logged again if it returns after a
    // success.
    listing_failures_.erase(listing);
}

bool devices_monitor::list_ftdi_on_quiet_bus(std::vector<hw::device_entry>& entries)
{
    for (;;) {
        // The stamp is read and the bus listed under the FTDI lock: no D2XX
        // operation or EEPROM session can start between the check and the
        // listing, nor run during it.
        std::unique_lock<std::mutex> bus(d2xx::ftdi_lock());
        const std::int64_t quiet_ms = hw::timing().quiet_bus_ms;
        const std::int64_t age_ms = d2xx::stamp_age_ms();
        if (age_ms >= quiet_ms) {
            // A bus that is already quiet never reaches the pause below, so a stop has to be
            // noticed here, before another listing starts.
            if (!running_) {
                return false;
            }
            entries = guarded("D2XX", [] { return d2xx::list_devices("64", false); });
            return true;
        }
        // Released before sleeping so that D2XX work can go on. With a quiet time of 500 ms and a
        // stamp 200 ms old the pause is 300 ms; if the stamp was renewed meanwhile, the loop waits
        // again.
        bus.unlock();
        // Sleep until the bus could be quiet, then look again.
        if (!pause_ms(quiet_ms - age_ms)) {
            return false;
        }
    }
}

void devices_monitor::scan(const std::vector<hw::device_entry>& ftdi_entries, libusb::handle& usb,
                           bool& usb_ready)
{
    std::vector<libusb::device_info> vt7g_records;
    std::vector<libusb::device_info> pa2_records;
    if (!usb_ready) {
        // On failure usb_ready stays false: this round skips both libusb listings and the next one
        // tries the context again. Once made, the context serves the later scans of the thread.
        usb_ready = guarded("libusb", [&] {
            usb.init_context();
            return true;
        });
    }
    if (usb_ready) {
        vt7g_records = guarded("VT7G (libusb)", [&] {
            return libusb::list_devices(usb, velomar_vendor_id, vt7g_product_id,
                                        std::string(hw::part_number::vt7_family));
        });
        pa2_records = guarded("PA2 (libusb)", [&] {
            return libusb::list_devices(usb, velomar_vendor_id, pa2_product_id,
                                        std::string(hw::part_number::pa2));
        });
    }

    const std::vector<hw::device_entry> d3xx_entries = guarded("D3XX", [] {
        try {
            return d3xx::list_devices(std::string(hw::part_number::rm5_prefix), true);
        } catch (const d3xx::library_unavailable&) {
            // Not a failed listing: the library's loader has said it once.
            return std::vector<hw::device_entry>{};
        }
    });

    std::vector<hw::device_entry> old_entries;
    std::vector<hw::device_entry> new_entries;
    {
        // The driver calls are done by now, so readers wait only for the merge. Taking the old
        // list and storing the new one under one lock means get_devices sees either list whole.
        std::lock_guard<std::mutex> lock(monitor_mutex_);
        vel::guarded_set<hw::device_entry> found;
        found.assign(ftdi_entries);
        for (const auto* records : {&vt7g_records, &pa2_records}) {
            for (const libusb::device_info& record : *records) {
                found.insert({record.serial, description_of(record.serial)});
            }
        }
        for (const hw::device_entry& entry : d3xx_entries) {
            found.insert(entry);
        }
        old_entries = devices_.values();
        new_entries = found.values();
        devices_.assign(new_entries);
    }
    // Called with monitor_mutex_ released: a callback or a directly connected slot may call
    // get_devices or is_connected, which take that same non-recursive mutex.
    report_changes(old_entries, new_entries);
}

void devices_monitor::report_changes(const std::vector<hw::device_entry>& old_entries,
                                     const std::vector<hw::device_entry>& new_entries)
{
    // Starts as the whole old list and loses each entry that is still present. With old {A, B} and
    // new {B, C}, B is known and erased, C is announced as connected, and A is left over as gone.
    std::vector<hw::device_entry> gone = old_entries;
    for (const hw::device_entry& entry : new_entries) {
        const bool known = std::find(gone.begin(), gone.end(), entry) != gone.end();
        if (!known && !hw::opened_serials().contains(entry.serial)) {
            qDebug().noquote() << "++++++++++ Device " << text(entry.serial) << " connected";
            device_connected_(entry.serial);
            // Dropped only after the connected callback has returned. On a disconnection it is
            // dropped after both the callback and the signal.
            hw::rm3_serials().remove(entry.serial);
            // Emitted from the scan thread, once per device, when devices_ already holds the new
            // list.
            emit list_changed();
        }
        gone.erase(std::remove(gone.begin(), gone.end(), entry), gone.end());
    }
    for (const hw::device_entry& entry : gone) {
        if (!hw::opened_serials().contains(entry.serial)) {
            qDebug().noquote() << "---------- Device " << text(entry.serial) << " disconnected";
            device_disconnected_(entry.serial);
            emit list_changed();
            hw::rm3_serials().remove(entry.serial);
        } else {
            qDebug().noquote() << "~~~~~~~~~~ Device " << text(entry.serial) << " removed from list";
            // A device held open that leaves the listing is not announced as disconnected. Its
            // serial is forgotten instead, so is_connected turns false, and if the device is
            // listed again without having been reopened it is announced as connected.
            hw::opened_serials().remove(entry.serial);
        }
    }
}

#pragma once

#include "features/devices/core_thread.h"
#include "features/varnet/vnt_core.h"
#include "hw/drivers/driver-libusb/interface_bulk.h"
#include "hw/drivers/driver-libusb/libusb_handle.h"
#include "hw/drivers/driver-pa2/pa2_config.h"
#include "hw/drivers/driver-pa2/pa2_status.h"
#include "hw/pa2/capture.h"
#include "hw/pa2/communication.h"
#include "hw/pa2/config_loader.h"
#include "hw/pa2/console.h"
#include "hw/pa2/data_retriever.h"
#include "hw/pa2/status_getter.h"
#include "hw/status.h"
#include "vel_cpp/utils/vel_exception_holder.h"
#include "vel_cpp/utils/vel_progress.h"
#include "vel_cpp/utils/vel_semaphore.h"

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>

namespace pa2 {

// USB identifiers of a PA2 device.
constexpr std::uint16_t vendor_id = 0x1FC9;
constexpr std::uint16_t product_id = 0x4E19;

// What the workspace keeps for one PA2 device: the libusb handle with its
// two bulk interfaces, the sample readers, the control link with its
// configuration loader and status getter, the device lock, the
// configuration of the next start, the trigger slot A that the software
// trigger reads, and the capture part with its worker threads. Operations
// that take time run on the core's own threads (joined when the core goes)
// and report through the flags, the status, the progress and the failure
// kept for the workspace, which the event announces.
//
// A capture as the workspace drives it: set_config, start, wait for
// cfg_done, trig_flag, then ready_flag, checking rethrow_if_failed; then
// close, and wait until is_idle before dropping the core.
class core
{
public:
    // Initialises libusb's default context (libusb::exception when it
    // cannot) before the readers and the link start their idle threads.
    core(sink_t& sink, vel::semaphore& event, print_fn print = standard_output());
    // Stops a run still going; the threads are joined as the members go.
    ~core();
    core(const core&) = delete;
    core& operator=(const core&) = delete;

    // Waits for a close still under way (its stop request and the handle it
    // closes would otherwise fall on this open and the next run), forgets
    // the failure of the last run or close (also one a stopped run stores
    // after letting the device lock go), opens the device with
    // this serial number (a PA2's: anything else is a broken invariant)
    // unless it is open, and checks that it answers two
    // status requests. hw::exception 7 when the device lock stays taken for
    // open_lock_wait (status idle), 12 when the device does not answer
    // ("NR8\n" for the first request, "Error: not responding 7\n" for the
    // second).
    void open(const std::string& serial);
    // The configuration of the next start, stored with run 0.
    void set_config(const config& cfg);
    config get_config() const;
    // The serial number of the last open, empty before.
    std::string opened_serial() const;
    // Starts a capture run of a copy of the configuration on the capture
    // thread (after the previous run's thread has ended).
    void start();
    // Asks the run to stop: it ends at its next check with hw::exception 8,
    // also a run whose thread start() has only just begun. Without a run the
    // request waits for nothing: the next start clears it.
    void stop();
    // Starts the close thread and returns: it stops a run still going,
    // waits for the device lock and closes the device.
    void close();
    // No run, open or close holds the device lock.
    bool is_idle();

    hw::status& status() { return status_; }
    const vel::progress& progress() const { return progress_; }
    bool cfg_done() const { return capture_.cfg_done(); }
    bool trig_flag() const { return capture_.trig_flag(); }
    bool ready_flag() const { return capture_.ready_flag(); }
    status_t device_status() const { return device_status_.get(); }
    bool answered() const { return link_.answered(); }
    // The failure of the last run or close, raised again; nothing when none.
    void rethrow_if_failed() const;
    bool has_failed() const;

    static constexpr std::chrono::milliseconds open_lock_wait{500};

private:
    // A libusb handle whose default context exists before anything else.
    struct usb_handle : libusb::handle
    {
        usb_handle() { init_context(); }
    };

    // Runs a thread body; a failure is kept for the workspace and announced.
    void guarded(const std::function<void()>& body);
    void forget_failure();
    void close_device();

    mutable std::mutex failure_mutex_;
    vel::exception_holder failure_;
    vel::semaphore& event_;
    const print_fn print_;
    usb_handle handle_;
    libusb::interface_bulk data_interface_;
    libusb::interface_bulk control_interface_;
    data_retriever retriever_;
    communication link_;
    std::timed_mutex device_lock_;
    status_board device_status_;
    // Guards the configuration and the serial number.
    mutable std::mutex config_mutex_;
    config config_;
    std::string serial_;

public:
    // Trigger slot A, edited by the trigger editor; the software trigger
    // reads its step 0 when a run starts.
    vnt_core trigger{hw::model_t::pa2};

private:
    status_getter status_getter_;
    config_loader config_loader_;
    hw::status status_;
    vel::progress progress_;
    capture capture_;
    // Last: joined before the members their bodies use go.
    hw::core_thread capture_thread_;
    hw::core_thread close_thread_;
};

} // namespace pa2

#pragma once

#include "features/devices/core_thread.h"
#include "features/varnet/vnt_core.h"
#include "hw/d3xx/d3xx_device.h"
#include "hw/device_entry.h"
#include "hw/device_identification.h"
#include "hw/rm5/capabilities.h"
#include "hw/rm5/capture.h"
#include "hw/rm5/config.h"
#include "hw/rm5/device_status.h"
#include "hw/rm5/internal/config_loader.h"
#include "hw/rm5/internal/link.h"
#include "hw/rm5/update.h"
#include "hw/status.h"
#include "hw/trigger_mode.h"
#include "vel_cpp/utils/vel_exception_holder.h"
#include "vel_cpp/utils/vel_progress.h"
#include "vel_cpp/utils/vel_semaphore.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace rm5 {

// The workspace's object for one RM5 or RM5i: a USB 3 FPGA board reached
// through D3XX. Long operations run on the core's threads and report through
// the status, the progress, the capture flags, update_done, and on failure
// the exception holder with a notified event. Made with hw::make_core; the
// destructor stops a running capture and joins the core's threads.
//
// Calling order: open; per capture start, then wait for the flags; stop to
// abort; close. Firmware: open, update.is_needed, launch_fw_update, wait for
// update_done, close.
class core
{
public:
    using log_fn = std::function<void(std::string)>;

    // No device access.
    core(hw::model_t model, vel::semaphore& event, log_fn log, std::atomic<hw::trigger_mode_t>& trigger_mode,
         sink_t& sink);
    ~core();
    core(const core&) = delete;
    core& operator=(const core&) = delete;

    // Opens the device and waits up to 50 polls for the FPGA's ready bit:
    // status idle when ready, unknown error when not (no exception then).
    // hw::exception HW_no_device_found (status idle) for an absent device,
    // HW_busy when the device lock stays taken for 500 ms.
    void open(const hw::device_entry& entry);
    // Once the previous run has ended, copies the configuration (logic
    // levels raised to at least 1200 mV) and runs one capture on the capture
    // thread. A previous run that goes on for longer than the timing
    // profile's previous_run_wait_ms is left alone: hw::exception HW_busy.
    void start(const config_t& configuration);
    // Asks the capture to stop (it ends with HW_aborted_by_user), also one
    // whose thread start() has only just begun. Without a capture the
    // request waits for nothing: the next start clears it.
    void stop();
    // Closes the device on the close thread: a running capture is stopped
    // and the device lock waited for.
    void close();
    // Switches flash access on, probes the flash and runs the update on the
    // update thread. A placeholder image on a real device throws
    // hw::exception HW_invalid_firmware before any device access.
    void launch_fw_update(const std::vector<std::uint8_t>& image, const std::string& serial);

    bool cfg_done() const { return capture_.cfg_done; }
    bool trig_flag() const { return capture_.trig_flag; }
    bool ready_flag() const { return capture_.ready_flag; }
    bool capture_running() const { return capture_.running; }
    // The threads' bodies still run; once one is false, what it left in the
    // exception holder may be read.
    bool capture_busy() const { return start_thread_.busy(); }
    bool update_busy() const { return update_thread_.busy(); }
    bool close_busy() const { return close_thread_.busy(); }

    vel::exception_holder exception_holder;

private:
    vel::semaphore& event_;

public:
    const std::atomic<std::uint16_t> model;

private:
    log_fn log_;
    d3xx::device device_;
    std::timed_mutex device_lock_;

public:
    const rm5::capabilities capabilities;

private:
    rm5::link link_;

public:
    // Decoded by open.
    device_status last_device_status;
    // The configuration of the current or last capture.
    config_t config;
    std::array<vnt_core, 2> trig_engines;

private:
    std::atomic<hw::trigger_mode_t>& trigger_mode_;
    config_loader loader_;

public:
    hw::status status;
    vel::progress progress;

private:
    rm5::capture capture_;

public:
    std::atomic<bool> update_done{false};
    rm5::update update;
    std::string serial_number;

private:
    void capture_body();

    // Last: joined first, while everything their bodies use still exists.
    hw::core_thread update_thread_;
    hw::core_thread close_thread_;
    hw::core_thread start_thread_;
};

} // namespace rm5

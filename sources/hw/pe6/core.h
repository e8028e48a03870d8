#pragma once

#include "features/devices/core_thread.h"
#include "features/varnet/vnt_core.h"
#include "hw/device_entry.h"
#include "hw/device_identification.h"
#include "hw/pe6/capture.h"
#include "hw/pe6/config.h"
#include "hw/pe6/device_status.h"
#include "hw/pe6/internal/communication.h"
#include "hw/pe6/internal/config_loader.h"
#include "hw/pe6/internal/status_getter.h"
#include "hw/pe6/update.h"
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

namespace pe6 {

// The workspace's object for one PE6: a four-channel analyser on a serial
// port found by its serial number. Long operations run on the core's
// threads and report through the status, the progress, the capture flags,
// update_done, and on failure the exception holder with a notified event.
// Made with hw::make_core; the destructor stops a running capture, joins
// the core's threads and stops the link.
//
// Calling order: open; per capture set_config, start, then wait for the
// flags; stop to abort; close. Firmware: open, update.is_needed,
// launch_fw_update, wait for update_done, close.
class core
{
public:
    using log_fn = std::function<void(std::string)>;

    core(vel::semaphore& event, sink_t& sink, log_fn log, std::atomic<hw::trigger_mode_t>& trigger_mode);
    ~core();
    core(const core&) = delete;
    core& operator=(const core&) = delete;

    // Opens the link to the port of entry.serial and waits up to 50 s for
    // the device's ready bit ("Not responding..." logged for each request
    // that got no reply): status idle when ready, unknown error when not (no
    // exception then). hw::exception HW_no_device_found (status idle) when no
    // port matches, HW_busy when the device lock stays taken for 500 ms.
    void open(const hw::device_entry& entry);
    // Copies the configuration, its logic level raised to at least 1200 mV.
    void set_config(const config_t& configuration);
    // Runs one capture on the capture thread, once the previous run has
    // ended (hw::exception HW_busy, and that run left alone, when it goes on
    // for longer than the timing profile's previous_run_wait_ms). A trigger
    // slot in an external mode (9, 10), which the PE6 lacks, ends it with
    // HW_invalid_configration before anything is sent.
    void start();
    // Asks the capture to stop (it ends with HW_aborted_by_user), also one
    // whose thread start() has only just begun. Without a capture the
    // request waits for nothing: the next start clears it.
    void stop();
    // Waits until no capture holds the device and its run has ended (its
    // error, if any, is then in the exception holder), then stops the link.
    void close();
    // Switches flash access on, probes the flash and runs the update on the
    // update thread. A placeholder image on a real port throws hw::exception
    // HW_invalid_firmware before any device access.
    void launch_fw_update(const std::vector<std::uint8_t>& image, const std::string& serial);

    bool cfg_done() const { return capture_.cfg_done; }
    bool trig_flag() const { return capture_.trig_flag; }
    bool ready_flag() const { return capture_.ready_flag; }
    bool capture_running() const { return capture_.running; }
    bool capture_busy() const { return start_thread_.busy(); }
    bool update_busy() const { return update_thread_.busy(); }

    vel::exception_holder exception_holder;

private:
    vel::semaphore& event_;

public:
    const std::atomic<std::uint16_t> model{static_cast<std::uint16_t>(hw::model_t::pe6)};

private:
    log_fn log_;
    std::timed_mutex device_lock_;
    communication link_;

public:
    device_status last_device_status;
    config_t config;
    std::array<vnt_core, 2> trig_engines;

private:
    std::atomic<hw::trigger_mode_t>& trigger_mode_;
    status_getter status_getter_;
    config_loader loader_;

public:
    hw::status status;
    vel::progress progress;

private:
    pe6::capture capture_;

public:
    std::atomic<bool> update_done{false};
    pe6::update update;
    std::string serial_number;

private:
    void capture_body();

    // Last: joined first, while everything their bodies use still exists.
    hw::core_thread update_thread_;
    hw::core_thread start_thread_;
};

} // namespace pe6

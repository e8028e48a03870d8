#pragma once

#include "features/devices/core_thread.h"
#include "features/varnet/vnt_core.h"
#include "hw/device_identification.h"
#include "hw/drivers/ftdi/d2xx_device.h"
#include "hw/kt/kt_boot_link.h"
#include "hw/kt/kt_capture.h"
#include "hw/kt/kt_common.h"
#include "hw/kt/kt_generator.h"
#include "hw/status.h"
#include "hw/trigger_mode.h"
#include "vel_cpp/utils/vel_exception_holder.h"
#include "vel_cpp/utils/vel_progress.h"
#include "vel_cpp/utils/vel_semaphore.h"
#include "vel_cpp/utils/vel_string.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace kt {

// One KT device (KT1 to KT4) as the workspace holds it, built with
// hw::make_core: the D2XX link, the capture and pattern-generator parts, the
// device's trigger engine and the state the workspace polls (status,
// progress, the parts' flags, the exception of the last failed run).
template <typename Sink>
class core
{
public:
    core(hw::model_t model, vel::semaphore& event, const std::atomic<hw::trigger_mode_t>& trigger_mode,
         Sink& sink);
    // Ends a run still going (abort), waits for its thread, then closes the link.
    ~core();
    core(const core&) = delete;
    core& operator=(const core&) = delete;

    // Opens the link when needed and brings the device to its application:
    // a device whose application answers the probe is only reset; otherwise
    // the boot stage is entered if needed, the application started and the
    // device blinks. The serial number's model must be the core's.
    void open(const std::string& sn);
    // Runs the start procedure on the core's start thread with copies of both
    // (pattern: one byte per sample, empty for a capture). A failure is kept
    // in exception_holder and wakes event.
    void start(kt::config config, const std::vector<std::uint8_t>& pattern);
    // The workspace's stop: the running part notices it at its next test.
    void abort();
    // Closes an open link; a closed core makes no call.
    void close();
    // Returns once the start thread has ended (the exception holder is then
    // safe to read).
    void wait_start_thread();
    // The start thread's run has not ended yet.
    bool run_busy() const { return start_thread_.busy(); }

    vel::exception_holder exception_holder;
    vel::semaphore& event;
    d2xx::device link;
    std::atomic<std::uint16_t> model;
    hw::status status;
    vel::progress progress;
    std::timed_mutex busy;
    kt::capture<Sink> capture;
    kt::generator generator;
    kt::boot_link boot;
    vel::version<unsigned char> boot_version;
    vel::version<unsigned char> app_version;
    vnt_core trigger;
    const std::atomic<hw::trigger_mode_t>& trigger_mode;
    kt::common control;
    std::string serial;

private:
    void bring_up();
    void blink();
    void run(const std::string& sn, kt::config config, const std::vector<std::uint8_t>& pattern);

    // Last: joined before the members its body uses go.
    hw::core_thread start_thread_;
};

extern template class core<hw::zelvaro_capture<hw::logic_trs<std::uint8_t, std::uint8_t>>>;

} // namespace kt

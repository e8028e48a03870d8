#pragma once

#include "features/devices/core_thread.h"
#include "features/varnet/vnt_core.h"
#include "hw/device_identification.h"
#include "hw/drivers/driver-libusb/interface_bulk.h"
#include "hw/drivers/driver-libusb/libusb_handle.h"
#include "hw/drivers/driver-rmxg/vt7g_capabilities.h"
#include "hw/drivers/driver-rmxg/vt7g_config.h"
#include "hw/drivers/driver-rmxg/vt7g_register_map.h"
#include "hw/drivers/driver-rmxg/vt7g_status.h"
#include "hw/status.h"
#include "hw/trigger_mode.h"
#include "hw/vt7g/capture.h"
#include "hw/vt7g/communication.h"
#include "hw/vt7g/config_loader.h"
#include "hw/vt7g/oci_configurator.h"
#include "hw/vt7g/oci_loader.h"
#include "hw/vt7g/status_getter.h"
#include "hw/vt7g/update.h"
#include "vel_cpp/utils/vel_exception_holder.h"
#include "vel_cpp/utils/vel_progress.h"
#include "vel_cpp/utils/vel_semaphore.h"
#include "vel_cpp/utils/vel_string.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace vt7g {

// The device object of one VT7G analyser (VT7L, VT7M or VT7H): the libusb
// control link with the USB 3 data ports of its capture cores, the status
// poller, the loaders, the register map, two trigger engines and the
// capture part. Open runs on the caller's thread; a capture run and close
// run on threads of the core, which report failure through the exception
// holder and the event. The destructor stops a capture still running and
// joins those threads.
template <typename Sink = sink_t>
class core
{
public:
    using log_fn = std::function<void(std::string)>;

    static constexpr std::uint16_t usb_vendor = usb_vendor_id;
    static constexpr std::uint16_t usb_product = usb_product_id;
    static constexpr std::uint32_t startup_limit_ms = 20000;

    // sink, event, log and trigger_mode belong to the caller and outlive the
    // core. Raises libusb::exception when libusb cannot start.
    core(Sink& sink, vel::semaphore& event, hw::model_t model, const log_fn& log,
         const std::atomic<hw::trigger_mode_t>* trigger_mode);
    ~core();
    core(const core&) = delete;
    core& operator=(const core&) = delete;

    // Opens the device with this serial number (of the core's model) unless
    // one is open already, waits for its start-up and opens one USB 3 port
    // per capture core. A close still running is waited for first.
    // hw::exception 7 when the core stays busy for the open lock wait;
    // otherwise what the link, the poller and the ports raise.
    void open(const std::string& sn);
    // Takes a copy of the record with the capture rules applied.
    // hw::exception 5 for a record the rules refuse or whose number of
    // entries is not the model's; the core's record is then unchanged.
    void set_config(const config& cfg);
    // Starts a capture run on the capture thread, after the previous run's
    // thread has ended. hw::exception 7 when a previous run still runs after
    // the run lock limit (it is left running).
    void start();
    // Asks a running capture to stop; nothing when none runs.
    void stop();
    // Closes on the close thread: a running capture is stopped and the close
    // waits until it has let go of the core lock, then the control link and
    // the USB 3 ports are closed.
    void close();
    // True when the core lock is free at this instant.
    bool is_idle();
    // Stops and restarts the loaded pattern-generator program on the resume
    // thread.
    void resume_oci();

    // Whether any of the three images must be written (on the caller's
    // thread, without the core lock).
    bool is_update_needed(const std::vector<std::uint8_t>& controller,
                          const std::vector<std::uint8_t>& recovery,
                          const std::vector<std::uint8_t>& core_image);
    // Runs the firmware update on the update thread; update_done() turns
    // true when it succeeded. The flag is cleared before the thread starts.
    void launch_fw_update(bool force, std::vector<std::uint8_t> controller,
                          std::vector<std::uint8_t> recovery, std::vector<std::uint8_t> core_image);
    // Writes the serial-number file on its own thread; update_done() turns
    // true when it succeeded.
    void update_sn(std::vector<std::uint8_t> serial_number);
    const std::atomic<bool>& update_done() { return update_.done(); }
    // A firmware update launched by launch_fw_update has not ended yet.
    bool update_running() const { return update_running_; }
    // The first capture core's pattern generator stands paused (false
    // before the first status frame).
    bool oci_paused() const;

    vel::exception_holder& exceptions() { return exceptions_; }
    // The pattern-generator callbacks for oci::core.
    oci_configurator& oci() { return oci_configurator_; }
    const std::atomic<bool>& cfg_done() const { return capture_.cfg_done(); }
    const std::atomic<bool>& trig_flag() const { return capture_.trig_flag(); }
    const std::atomic<bool>& ready_flag() const { return capture_.ready_flag(); }
    status_t device_status() const { return device_status_.get(); }
    hw::status& status() { return status_; }
    const vel::progress& progress() const { return progress_; }
    vel::version<std::uint16_t> core_version() const;
    vel::version<std::uint16_t> controller_version() const;
    const capabilities& caps() const { return caps_; }
    vnt_core& trigger_a() { return trigger_a_; }
    vnt_core& trigger_b() { return trigger_b_; }
    config get_config() const;
    // The serial number of the opened device; empty before.
    std::string serial() const;
    register_block_a& registers_a() { return registers_a_; }
    register_block_b& registers_b() { return registers_b_; }

private:
    void run_capture();
    void run_close();
    std::vector<std::uint64_t> engine_words(vnt_core& engine);

    vel::exception_holder exceptions_;
    vel::semaphore& event_;
    std::atomic<hw::model_t> model_;
    const log_fn& log_;
    libusb::handle usb_;
    libusb::interface_bulk bulk_;
    std::timed_mutex lock_;
    capabilities caps_;
    communication link_;
    oci_loader_t oci_loader_;
    status_board device_status_;
    // Guards the configuration and the serial number, which the capture
    // thread copies while the owner may set them.
    mutable std::mutex config_mutex_;
    config config_;
    vnt_core trigger_a_;
    vnt_core trigger_b_;
    const std::atomic<hw::trigger_mode_t>* trigger_mode_;
    std::uint8_t gpio_lines_[2] = {0, 0};
    reg_access register_access_;
    register_block_a registers_a_;
    register_block_b registers_b_;
    vel::version<std::uint16_t> core_version_;
    vel::version<std::uint16_t> controller_version_;
    status_getter poller_;
    config_loader loader_;
    oci_configurator oci_configurator_;
    hw::status status_;
    vel::progress progress_;
    capture<Sink> capture_;
    update update_;
    std::string serial_;
    // From launch_fw_update until its thread has ended; read from any thread.
    std::atomic<bool> update_running_{false};
    // Last: joined before any member their bodies use is gone.
    hw::core_thread capture_thread_;
    hw::core_thread close_thread_;
    hw::core_thread resume_thread_;
    hw::core_thread update_thread_;
    hw::core_thread serial_thread_;
};

extern template class core<sink_t>;

} // namespace vt7g

#pragma once

#include "features/devices/core_thread.h"
#include "features/varnet/vnt_core.h"
#include "hw/device_identification.h"
#include "hw/drivers/ftdi/d2xx_device.h"
#include "hw/rm3/internal/gpio_fpga.h"
#include "hw/rm3/internal/i2c_revab.h"
#include "hw/rm3/internal/io_expander.h"
#include "hw/rm3/rm3_capture.h"
#include "hw/rm3/rm3_config.h"
#include "hw/rm3/rm3_revision.h"
#include "hw/status.h"
#include "hw/trigger_mode.h"
#include "vel_cpp/utils/vel_exception_holder.h"
#include "vel_cpp/utils/vel_progress.h"
#include "vel_cpp/utils/vel_string.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

namespace vel {
class semaphore;
}

namespace rm3 {

// Firmware images a revision A board holds; the workspace starts the standard one.
namespace fw_variant {
constexpr std::uint8_t standard = 0;
}

// Start address of a firmware image in a revision A board (0 for an unknown variant).
std::uint32_t image_address(std::uint8_t variant);

// The device core the workspace keeps for one RM3 or RM3i: it opens the
// board, finds its revision, powers it up and starts its firmware, and runs
// captures on its capture thread. open and the capture exclude each other
// through the busy lock; failures of the capture thread land in the
// exception holder and notify the workspace's event.
class core
{
public:
    using log_fn_t = std::function<void(std::string)>;

    // model is RM3 or RM3i (else hw::exception HW_not_supported). The
    // semaphores, the trigger mode and the sink must outlive the core;
    // without a trigger mode every capture is a single run.
    core(hw::model_t model, log_fn_t log, vel::semaphore& progress_event, vel::semaphore& event,
         const std::atomic<hw::trigger_mode_t>* trigger_mode, sink_t& sink);
    // Ends a capture still running, switches a revision A board off and
    // closes the link; never throws.
    ~core();
    core(const core&) = delete;
    core& operator=(const core&) = delete;

    // Opens the device and, unless this process prepared it already,
    // detects its revision, powers it up and starts its firmware. A serial
    // number of another model is refused with hw::exception
    // HW_invalid_serial_number.
    void open(const std::string& sn, std::uint8_t variant = fw_variant::standard);
    // Runs a capture with a copy of cfg on the capture thread and returns at
    // once; a capture still running refuses it with hw::exception HW_busy.
    void start(const config& cfg);
    // The workspace's stop: the run notices it at its next poll.
    void abort() { capture_.abort(); }
    void close();

    // True from start until the run has ended and its failure, if any, is
    // in the exception holder.
    bool capture_running() const { return run_active_.load(); }
    hw::status& status() { return status_; }
    vel::progress& progress() { return progress_; }
    const rm3::capture& capture_part() const { return capture_; }
    vel::exception_holder& exception_holder() { return exception_holder_; }
    vel::version<unsigned char> firmware_version() const { return firmware_v_; }
    vel::version<unsigned char> board_version() const { return board_v_; }
    revision_t revision() const { return revision_.load(); }
    hw::model_t model() const { return model_; }
    std::uint8_t variant() const { return variant_.load(); }
    bool initialised() const { return initialised_.load(); }
    vnt_core& trig_a() { return trig_a_; }
    vnt_core& trig_b() { return trig_b_; }
    d2xx::device& link() { return link_; }

private:
    void detect_revision();
    void power_up(std::uint8_t variant, const std::string& sn);
    void power_up_rev_a(std::uint8_t variant, const std::string& sn);
    void power_up_rev_b(std::uint8_t variant, const std::string& sn);
    void init(std::uint8_t variant);
    void init_rev_a(std::uint8_t variant);
    void init_rev_b();
    void init_common();
    void wait_pll_lock_rev_a();
    vel::version<unsigned char> read_firmware_version();
    void log_firmware_version();
    void start_capture_thread(const config& cfg);
    void capture_body(const config& cfg, const std::string& serial);
    std::function<void()> industrial_port_hook(const config& cfg);

    const hw::model_t model_;
    log_fn_t log_;
    vel::semaphore& event_;
    const std::atomic<hw::trigger_mode_t>* trigger_mode_;
    std::atomic<std::uint8_t> variant_{fw_variant::standard};
    std::atomic<revision_t> revision_{revision_t::rev_undefined};
    std::atomic<bool> initialised_{false};
    std::atomic<bool> run_active_{false};
    std::string serial_;

    vel::exception_holder exception_holder_;
    hw::status status_;
    vel::progress progress_;
    vel::version<unsigned char> board_v_;
    vel::version<unsigned char> firmware_v_;
    std::timed_mutex busy_;

    d2xx::device link_;
    gpio_fpga gpio_;
    i2c_revab i2c_;
    io_expander board_io_;
    io_expander industrial_io_;
    vnt_core trig_a_;
    vnt_core trig_b_;
    rm3::capture capture_;
    // Last: joined before the members its body uses go.
    hw::core_thread capture_thread_;
};

} // namespace rm3

#include "hw/simulated/sim_environment.h"

#include "hw/d3xx/d3xx_library.h"
#include "hw/drivers/driver-libusb/usb_api.h"
#include "hw/drivers/ftdi/d2xx_api.h"

namespace sim {

hw::timing_profile fast_timing()
{
    hw::timing_profile profile;
    profile.scan_period_ms = 5;
    profile.quiet_bus_ms = 2;
    profile.device_timeout_scale = 0.0;
    profile.vt7g_link_idle_ms = 5;
    profile.vt7g_link_closing_pause_ms = 1;
    profile.vt7g_startup_pause_ms = 1;
    // A reply wait: long enough for an answering emulator on a busy machine
    // (a miss only costs one more pass).
    profile.vt7g_startup_request_ms = 25;
    profile.vt7g_open_lock_ms = 20;
    profile.vt7g_run_lock_ms = 50;
    profile.vt7g_config_settle_ms = 1;
    profile.vt7g_capture_poll_ms = 5;
    profile.rm5_readout_spacing_ms = 0;
    profile.rm5_startup_poll_ms = 1;
    profile.rm5_chip_select_settle_ms = 0;
    profile.rm5_spi_transfer_pause_ms = 0;
    profile.rm5_stop_settle_ms = 1;
    profile.rm5_trigger_poll_ms = 1;
    profile.rm5_pretrigger_wait_scale = 0.0;
    profile.pe6_startup_poll_ms = 1;
    profile.pe6_trigger_poll_ms = 5;
    profile.pe6_chip_select_settle_ms = 0;
    profile.pe6_settle_ms = 1;
    profile.pe6_pretrigger_wait_scale = 0.0;
    profile.flash_update_pause_scale = 0.0;
    return profile;
}

environment::environment(const hw::timing_profile& timing)
    : previous_timing_(hw::timing()), log_(std::make_shared<call_log>()),
      plan_(std::make_shared<fault_plan>()), d2xx_(std::make_shared<d2xx_backend>(log_, plan_)),
      d3xx_(std::make_shared<d3xx_backend>(log_, plan_)), usb_(std::make_shared<usb_backend>(log_, plan_))
{
    hw::set_timing(timing);
    ::d2xx::set_backend(d2xx_);
    ::d3xx::set_library_loader(d3xx_);
    ::libusb::set_backend(usb_);
}

environment::~environment()
{
    ::d2xx::set_backend(nullptr);
    ::d3xx::set_library_loader(nullptr);
    ::libusb::set_backend(nullptr);
    hw::set_timing(previous_timing_);
}

} // namespace sim

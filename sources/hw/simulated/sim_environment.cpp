#include "hw/simulated/sim_environment.h"

#include "hw/d3xx/d3xx_library.h"
#include "hw/drivers/driver-libusb/usb_api.h"
#include "hw/drivers/ftdi/d2xx_api.h"

namespace sim {

hw::rm3_timing fast_rm3_timing()
{
    hw::rm3_timing rm3;
    rm3.strap_hold_ms = 1;
    rm3.power_step_ms = 1;
    rm3.revb_pll_poll_ms = 1;
    rm3.power_pulse_ms = 1;
    rm3.pll_poll_ms = 1;
    rm3.flush_settle_ms = 1;
    rm3.flush_limit_ms = 200;
    rm3.flush_empty_pause_ms = 1;
    rm3.version_wait_ms = 1;
    rm3.version_poll_ms = 1;
    rm3.line_release_ms = 1;
    rm3.stop_pause_ms = 1;
    rm3.trigger_poll_ms = 1;
    // Limits that only a silent or endless device reaches stay long enough
    // for a busy machine; the tests of those faults shorten them.
    rm3.no_data_ms = 5000;
    rm3.drain_limit_ms = 5000;
    rm3.drain_pause_ms = 1;
    rm3.i2c_frequency_hz = 500000;
    return rm3;
}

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
    // The emulator answers every command at once, but a busy machine may
    // not run its thread within the device's 100-500 ms: the reply waits
    // are long here, and a test of a command without answer sets the real
    // ones.
    profile.vt7g_reply_scale = 25.0;
    profile.vt7g_capture_poll_ms = 5;
    profile.rm5_readout_spacing_ms = 0;
    // The emulator's pins answer at once, but a busy machine may not run the
    // reading thread through the 33 pin reads within the device's 99 ms: a
    // readout counted as stalled every time would never end a capture.
    profile.rm5_readout_limit_ms = 5000;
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
    profile.rm3 = fast_rm3_timing();

    profile.pa2_link_idle_ms = 5;
    profile.pa2_link_closing_pause_ms = 1;
    // The PA2 open waits are waits for a reply: they keep their length, and
    // a test of a device that never answers shortens them itself. The
    // answer to a configuration load may take longer than on a real device
    // when a busy machine runs a streaming emulator beside the host; a test
    // of a load without answer sets the real wait.
    profile.pa2_load_answer_ms = 5000;

    profile.kt_command_pause_ms = 0;
    profile.kt_drain_pause_ms = 0;
    profile.kt_probe_poll_ms = 0;
    profile.kt_stage_switch_ms = 2;
    profile.kt_blink_ms = 0;
    profile.kt_bringup_retry_ms = 1;
    profile.kt_poll_ms = 1;
    profile.kt_post_trigger_step_ms = 0;
    profile.kt_play_loop_ms = 2;
    profile.kt_play_once_step_ms = 1;
    // Lock waits only matter under contention; they stay long enough for a
    // busy machine.
    profile.kt_open_busy_ms = 100;
    profile.kt_run_busy_ms = 2000;

    // Ample for an answering emulator; a test of a device that stays done
    // waits it out once.
    profile.vt7g_oci_stop_wait_ms = 2000;
    // Reply waits the emulator always meets; a test of a silent device waits
    // them out.
    profile.vt7g_file_reply_ms = 1000;
    profile.vt7g_file_chunk_reply_ms = 1000;
    profile.vt7g_file_crc_reply_ms = 1000;
    profile.vt7g_file_busy_pause_ms = 1;
    profile.vt7g_update_lock_ms = 50;
    profile.vt7g_reboot_settle_ms = 1;
    profile.vt7g_reopen_pause_ms = 2;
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

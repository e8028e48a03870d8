#pragma once

#include <cstdint>

namespace hw {

// The time constants of the hardware layer in one place, so that tests
// against simulated devices can run them in milliseconds. The defaults are the
// program's own values.
struct timing_profile
{
    // Pause of the devices monitor between two bus scans.
    std::int64_t scan_period_ms = 2500;
    // No scan starts sooner than this after the last D2XX operation.
    std::int64_t quiet_bus_ms = 200;
    // How much of a read time-out a simulated device really waits before it
    // returns what it has (1 = the whole time-out, 0 = at once).
    double device_timeout_scale = 1.0;

    // VT7G control link: pause of a receive cycle that finds no open device
    // or whose transfer failed.
    std::int64_t vt7g_link_idle_ms = 100;
    // VT7G control link: pause of a receive cycle while the device is being
    // closed (the closer holds the flag only briefly).
    std::int64_t vt7g_link_closing_pause_ms = 10;
    // VT7G start-up wait: the pause after each status request, and the wait
    // for the status reply of each pass. The pass count does not depend on
    // them: every pass counts as 500 ms of the start-up window.
    std::int64_t vt7g_startup_pause_ms = 500;
    std::int64_t vt7g_startup_request_ms = 100;
    // VT7G core: how long open and a capture run wait for the core lock.
    std::int64_t vt7g_open_lock_ms = 500;
    std::int64_t vt7g_run_lock_ms = 5000;
    // VT7G capture run: the pause between loading the configuration and
    // arming the device.
    std::int64_t vt7g_config_settle_ms = 100;
    // VT7G capture run: the longest wait of one pass for a status event
    // (trigger wait) or a finished decode (collection); a stop request is
    // looked at after each.
    std::int64_t vt7g_capture_poll_ms = 100;

    // RM5: the least spacing of two status readouts over its GPIO pins; the
    // pause of each start-up poll (the wait counts 50 polls however long the
    // pause); the settle time of the flash chip-select line; the pause
    // between a flash byte and its readout; the pause after stopping the
    // device before the first status read of a run; the pause between
    // trigger polls; and a factor on the pre-trigger wait (1 = the time the
    // pre-trigger samples take).
    std::int64_t rm5_readout_spacing_ms = 25;
    std::int64_t rm5_startup_poll_ms = 100;
    std::int64_t rm5_chip_select_settle_ms = 2;
    std::int64_t rm5_spi_transfer_pause_ms = 1;
    std::int64_t rm5_stop_settle_ms = 100;
    std::int64_t rm5_trigger_poll_ms = 10;
    double rm5_pretrigger_wait_scale = 1.0;

    // PE6: the pause of each start-up poll (the wait counts 100 ms per poll
    // up to 50 s however long the pause); the pause between two counts of
    // the received bytes while waiting for a reply or for sample data (51
    // counts); the wait for a stop between trigger polls; the settle time of
    // the flash chip-select line; the pause while the device's leftover data
    // is drained; and a factor on the pre-trigger wait.
    std::int64_t pe6_startup_poll_ms = 100;
    std::int64_t pe6_reply_wait_ms = 10;
    std::int64_t pe6_trigger_poll_ms = 1000;
    std::int64_t pe6_chip_select_settle_ms = 2;
    std::int64_t pe6_settle_ms = 100;
    double pe6_pretrigger_wait_scale = 1.0;

    // SPI-flash firmware update of the RM5 and PE6: a factor on its fixed
    // pauses (after the recovery check, after a critical error, after each
    // page, after flash access goes off, after the reboot, between the ready
    // polls, at the end). The poll counts stay.
    double flash_update_pause_scale = 1.0;
};

timing_profile timing();
void set_timing(const timing_profile& profile);

} // namespace hw

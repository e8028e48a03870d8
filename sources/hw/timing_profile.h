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
    // VT7G pattern generator: how long a program load waits for the stopped
    // cores to leave their "done" state.
    std::int64_t vt7g_oci_stop_wait_ms = 5000;
    // VT7G file transfer: reply waits of a file request, of a data chunk and
    // of a CRC request, and the pause before a request the device answered
    // busy goes again.
    std::int64_t vt7g_file_reply_ms = 5000;
    std::int64_t vt7g_file_chunk_reply_ms = 1500;
    std::int64_t vt7g_file_crc_reply_ms = 20000;
    std::int64_t vt7g_file_busy_pause_ms = 200;
    // VT7G firmware update: how long it waits for the core lock, the pause
    // after closing the rebooting device, and the pause of each reopen pass
    // (every pass counts as 250 ms of the reopen window whatever this is).
    std::int64_t vt7g_update_lock_ms = 5000;
    std::int64_t vt7g_reboot_settle_ms = 200;
    std::int64_t vt7g_reopen_pause_ms = 250;
};

timing_profile timing();
void set_timing(const timing_profile& profile);

} // namespace hw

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

    // KT family: the pause after each mode command, the pauses around the
    // mixed-mode queue drain, the poll of the version probe's reply, the
    // wait for a stage switch (0x93 / 0x94), the ready blinks, the pause
    // between bring-up attempts, the poll of the trigger and end-byte waits,
    // one step of the post-trigger wait, one wait of a looping playback and
    // one step of a single playback. The post-trigger wait and the single
    // playback count their steps in nominal milliseconds (50 and 100), so
    // their pass counts do not depend on these values.
    std::int64_t kt_command_pause_ms = 5;
    std::int64_t kt_drain_pause_ms = 10;
    std::int64_t kt_probe_poll_ms = 1;
    std::int64_t kt_stage_switch_ms = 900;
    std::int64_t kt_blink_ms = 40;
    std::int64_t kt_bringup_retry_ms = 50;
    std::int64_t kt_poll_ms = 50;
    std::int64_t kt_post_trigger_step_ms = 50;
    std::int64_t kt_play_loop_ms = 500;
    std::int64_t kt_play_once_step_ms = 100;
    // KT family: how long open and a run wait for the device lock.
    std::int64_t kt_open_busy_ms = 500;
    std::int64_t kt_run_busy_ms = 5000;
};

timing_profile timing();
void set_timing(const timing_profile& profile);

} // namespace hw

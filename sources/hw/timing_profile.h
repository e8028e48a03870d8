#pragma once

#include <cstdint>

namespace hw {

// The RM3 core's pauses, poll intervals and limits.
struct rm3_timing
{
    // Revision detection: how long CBUS pin 3 is held low, and the pause
    // between releasing it and reading the strap.
    std::int64_t strap_hold_ms = 100;
    std::int64_t strap_settle_ms = 1;
    // Revision B power-up: the pause after switching the board off and each
    // of the three pauses of a reopen pass (55 passes span about 80 s).
    std::int64_t power_step_ms = 500;
    // Revision B: pause between two looks at the PLL lock line.
    std::int64_t revb_pll_poll_ms = 250;
    // Revision A: settling time of a power-on pulse, and the pause between
    // two looks at the PLL lock bit.
    std::int64_t power_pulse_ms = 20;
    std::int64_t pll_poll_ms = 50;
    // FIFO flush: settling time after the 100 zero bytes, how long stale
    // bytes are purged at most, and the pause when the queue ran empty.
    std::int64_t flush_settle_ms = 200;
    std::int64_t flush_limit_ms = 1000;
    std::int64_t flush_empty_pause_ms = 500;
    // Firmware version read-out: wait after the request, pause of an empty poll.
    std::int64_t version_wait_ms = 100;
    std::int64_t version_poll_ms = 50;
    // Pause between releasing the FPGA lines 4, 6 and 5.
    std::int64_t line_release_ms = 10;
    // Between the stop bytes 0xE4 and 0xF3, and after the preparation bytes.
    std::int64_t stop_pause_ms = 50;
    // How often the abort is looked at while the device waits for its trigger.
    std::int64_t trigger_poll_ms = 10;
    // A capture without data for longer than this fails.
    std::int64_t no_data_ms = 1000;
    // End of a capture: how long the FIFO may take to drain, and the pause
    // when it ran empty.
    std::int64_t drain_limit_ms = 20000;
    std::int64_t drain_pause_ms = 200;
    // Bit rate of the board's bit-banged I2C bus (a 50 us half-period).
    std::uint32_t i2c_frequency_hz = 10000;
};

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
    // A status readout that takes longer than this was stalled and is redone.
    std::int64_t rm5_readout_limit_ms = 99;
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

    // RM5 and PE6: how long a start waits for the previous run to end
    // before it refuses with "busy" and leaves that run alone.
    std::int64_t previous_run_wait_ms = 5000;

    // SPI-flash firmware update of the RM5 and PE6: a factor on its fixed
    // pauses (after the recovery check, after a critical error, after each
    // page, after flash access goes off, after the reboot, between the ready
    // polls, at the end). The poll counts stay.
    double flash_update_pause_scale = 1.0;
    rm3_timing rm3;

    // PA2 control link and sample readers: pause of a pass that finds no
    // open device or whose transfer failed, and of a pass while the device
    // is being closed.
    std::int64_t pa2_link_idle_ms = 100;
    std::int64_t pa2_link_closing_pause_ms = 10;
    // PA2 configuration load: the wait for the device's answer.
    std::int64_t pa2_load_answer_ms = 200;
    // PA2 open: the wait for the first status reply, then for the second.
    std::int64_t pa2_open_wait_ms = 20000;
    std::int64_t pa2_open_recheck_ms = 5000;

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

    // VT7G command exchanges (configuration, arming, pattern-generator run
    // and settings, trigger words): a factor on the device's reply waits of
    // 100 to 500 ms, after which a command goes once more, then fails.
    double vt7g_reply_scale = 1.0;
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

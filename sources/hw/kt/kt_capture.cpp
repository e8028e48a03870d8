/*
 * Runs a capture from the configuration check to the last record in the sink. do_capture() builds
 * the frame, takes the shared lock, starts the device, waits for the trigger report and the end
 * byte, then works out where the data starts and downloads it. download() puts the ring's bytes in
 * time order and push_byte() splits them into records. The wait loops test for an abort, which
 * stops the device and leaves the run by exception. The working configuration in config must be
 * set before the sink is reset, because the sink's depths and sample period come from it.
 */
#include "hw/kt/kt_capture.h"

#include "hw/drivers/ftdi/d2xx_device.h"
#include "hw/exception.h"
#include "hw/kt/kt_trigger_report.h"
#include "hw/serial_registry.h"
#include "hw/status.h"
#include "hw/timing_profile.h"
#include "vel_cpp/utils/vel_progress.h"

#include <QDebug>

#include <algorithm>
#include <chrono>
#include <exception>
#include <thread>

namespace kt {

namespace {

constexpr std::uint8_t kt_end_of_recording = 0xDD;
// Post-trigger waits of 200 s or more are refused: nobody waits that long.
constexpr std::uint64_t kt_longest_post_trigger_ms = 200000;

void kt_pause(std::int64_t ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

} // namespace

template <typename Sink>
capture<Sink>::capture(d2xx::device& link_, vel::progress& progress_, hw::status& status_,
                       std::timed_mutex& busy_, vel::semaphore& event_, Sink& sink_)
    : common(link_, progress_, status_, busy_, event_), sink(sink_)
{}

template <typename Sink>
void capture<Sink>::reset()
{
    progress.set(0);
    status.set(hw::state_t::preparing);
    // Drops a leftover abort request; it would otherwise end the next run at its first
    // abort_test().
    abort.set_count(0);
    cfg_done = false;
    ready_flag = false;
    trig_flag = false;
    sample_count = 0;
    trig_index = 0;
    trig_addr = 0;
}

template <typename Sink>
void capture<Sink>::abort_test()
{
    // The device is stopped before the throw, so it does not go on recording. The request stays
    // pending until reset() clears it.
    if (abort_requested()) {
        stop();
        throw hw::exception(hw::HW_aborted_by_user);
    }
}

template <typename Sink>
void capture<Sink>::reset_sink()
{
    sink.reset(static_cast<std::int64_t>(config.pre_trig_depth()), 1.0 / config.clk,
               static_cast<std::int64_t>(config.post_trig_depth));
}

template <typename Sink>
void capture<Sink>::wait_rx(std::uint32_t n)
{
    // The bytes are left in the queue for the caller to read.
    for (;;) {
        if (link.queue_status() >= n)
            return;
        hw::opened_serials().add(serial);
        abort_test();
        kt_pause(hw::timing().kt_poll_ms);
    }
}

template <typename Sink>
void capture<Sink>::push_byte(std::uint8_t b)
{
    // The high nibble is the earlier sample: 0xA3 gives 0xA, then 0x3.
    for (const std::uint8_t nibble :
         {static_cast<std::uint8_t>(b >> 4), static_cast<std::uint8_t>(b & 0x0F)}) {
        // Inversion flips bit 0 for CH1 and bit 3 for CH4, so 0xA with invert_ch1 set becomes 0xB.
        record_t r;
        r.word =
            static_cast<typename record_t::word_t>(nibble ^ (invert_ch1 ? 0x1 : 0) ^ (invert_ch4 ? 0x8 : 0));
        r.delay = 1;
        // The mark is set on the sample at trig_index and on those after it, so trig_index must be
        // final before the first byte is decoded.
        r.is_trigger = sample_count >= trig_index ? 1 : 0;
        ++sample_count;
        sink.append(r, 0);
    }
}

template <typename Sink>
void capture<Sink>::do_capture(kt::config& c, const std::vector<std::uint32_t>& trigger_words,
                               std::uint32_t trig_clk, const std::string& serial_,
                               hw::trigger_mode_t trigger_mode)
{
    // Everything the user chose is checked before the device hears of it.
    if (c.mode != opmode::capture && c.mode != opmode::mixed)
        throw hw::exception(hw::HW_invalid_configration);
    // The side flags go into a copy; the caller's record receives just the trigger clock. frame()
    // throws on a configuration it cannot encode, while nothing has been sent yet.
    kt::config run = c;
    run.trig_clk = trig_clk;
    run.cap_side = 1;
    run.gen_side = c.mode == opmode::mixed ? 1 : 0;
    const std::vector<std::uint8_t> frame = kt::config::frame(run, trigger_words);
    if (run.post_trig_depth > run.cap_depth)
        throw hw::exception(hw::HW_invalid_configration);
    // The clock cannot be zero here, since frame() has refused that. 900000 samples at 2000 Hz
    // would take 450000 ms and are refused; at 50 MHz they take 18 ms.
    const std::uint64_t post_trigger_ms = run.post_trig_depth * 1000 / run.clk;
    if (post_trigger_ms >= kt_longest_post_trigger_ms)
        throw hw::exception(hw::HW_invalid_configration);

    // The first differential pair inverts CH1, the second CH4; push_byte() applies this.
    invert_ch1 = c.diff_pair[0];
    invert_ch4 = c.diff_pair[1];
    c.trig_clk = trig_clk;
    // Needed before reset_sink(), which reads the depths and the clock from config.
    config = c;
    sample_count = 0;
    // Single mode resets the sink at once. Normal mode does so after a trigger has arrived, so the
    // sink is left alone while waiting.
    if (trigger_mode == hw::trigger_mode_t::single)
        reset_sink();

    // Held until the function returns or throws, so other users of busy stay out for the whole
    // run.
    std::unique_lock<std::timed_mutex> lock = lock_for_run();
    serial = serial_;
    // Catches an abort that came while waiting for the lock, before the frame goes out.
    abort_test();
    if (!link.is_connected()) {
        status.set(hw::state_t::idle);
        throw hw::exception(hw::HW_not_open);
    }

    config = run;
    link.write(frame);
    cfg_done = true;
    const hw::timing_profile timing = hw::timing();
    kt_pause(timing.kt_command_pause_ms);

    // A mixed run switches to mode 1 and back to 0, then empties the queue. Bytes left in it would
    // be taken for the trigger report below.
    if (c.mode == opmode::mixed) {
        send_command(link, 1);
        kt_pause(timing.kt_drain_pause_ms);
        send_command(link, 0);
        kt_pause(timing.kt_drain_pause_ms);
        drain_receive_queue();
    }

    link.write({0xF0, static_cast<std::uint8_t>(c.mode)});
    kt_pause(timing.kt_command_pause_ms);
    status.set(hw::state_t::waiting_trigger);

    wait_rx(3);
    const trigger_report report = decode_trigger_report(link.read(3));
    trig_addr = report.trig_addr;
    trig_flag = true;
    if (trigger_mode == hw::trigger_mode_t::normal)
        reset_sink();

    status.set(hw::state_t::triggered);
    wait_post_trigger();

    wait_rx(1);
    // The end byte must be read before stop(), which purges the receive queue. It is checked after
    // stop(), so a wrong byte also leaves the device stopped.
    const std::uint8_t end_byte = link.read(1).at(0);
    stop();
    if (end_byte != kt_end_of_recording)
        throw hw::exception(hw::HW_not_responding);

    // The device is stopped; a report that does not fit its ring is a
    // device fault, not a reason to stop the program.
    const std::optional<data_location> location = locate_data(config, report);
    // stop() has cleared the probe modes and pulls in config, but the depths and clock used from
    // here on are still those of the run.
    if (!location)
        throw hw::exception(hw::HW_hardware_fault);
    trig_index = location->trig_index;

    reset_sink();
    // download() counts the bytes after this command from zero, which relies on the queue having
    // been purged by stop().
    send_command(link, 6);
    if (config.cap_depth > 1)
        download(location->origin_bytes);

    sink.consume_all();
    // stop() sets progress to 0 and the status to preparing, so the final values must follow it.
    // ready_flag comes last, once the sink has consumed the records.
    stop();
    progress.set(100);
    status.set(hw::state_t::idle);
    ready_flag = true;
}

template <typename Sink>
void capture<Sink>::drain_receive_queue()
{
    for (;;) {
        // The queue is looked at again after each pause, so bytes that arrive during the pause are
        // removed too.
        if (link.queue_status() == 0)
            return;
        abort_test();
        const std::uint32_t queued = link.queue_status();
        if (queued > 0)
            link.read(queued);
        kt_pause(hw::timing().kt_drain_pause_ms);
    }
}

template <typename Sink>
void capture<Sink>::wait_post_trigger()
{
    const std::uint64_t total_ms = config.post_trig_depth * 1000 / config.clk;
    if (total_ms > 0) {
        // Counted in the device's nominal 50 ms steps; the pause itself is
        // the timing profile's.
        const std::int64_t step_pause_ms = hw::timing().kt_post_trigger_step_ms;
        // For 120 ms the progress goes 41, 83, 100; the cap is needed because the last step can
        // overshoot the total.
        for (std::uint64_t elapsed_ms = 0; elapsed_ms < total_ms;) {
            abort_test();
            elapsed_ms += 50;
            progress.set(
                static_cast<std::uint32_t>(std::min<std::uint64_t>(elapsed_ms * 100 / total_ms, 100)));
            kt_pause(step_pause_ms);
        }
    }
    progress.set(100);
}

template <typename Sink>
void capture<Sink>::download(std::int64_t origin_bytes)
{
    // Each byte holds two samples, so 2000 samples arrive as 1000 bytes.
    const std::uint64_t stream_bytes = config.cap_depth / 2;
    std::uint64_t received = 0;
    std::uint64_t decoded = 0;
    bool streaming = false;
    // The bytes before origin are the newest samples of the ring: they follow
    // the others in time.
    std::vector<std::uint8_t> wrapped_part;
    auto decode = [&](std::uint8_t b) {
        if (!streaming) {
            status.set(hw::state_t::streaming);
            streaming = true;
        }
        push_byte(b);
        ++decoded;
        progress.set(
            static_cast<std::uint32_t>(std::min<std::uint64_t>(decoded * 2 * 100 / config.cap_depth, 100)));
    };
    try {
        while (received < stream_bytes) {
            abort_test();
            const std::uint32_t n = link.queue_status();
            if (n == 0)
                continue;
            const std::vector<std::uint8_t> bytes = link.read(n);
            for (std::size_t i = 0; i < bytes.size(); ++i) {
                // With origin 300 in a stream of 1000 bytes, bytes 300 to 999 are decoded as they
                // arrive and bytes 0 to 299 are kept until the end.
                if (static_cast<std::int64_t>(received + i) >= origin_bytes)
                    decode(bytes[i]);
                else
                    wrapped_part.push_back(bytes[i]);
            }
            // Raised after the loop, because received + i is the byte's position in the ring.
            received += bytes.size();
        }
    } catch (...) {
        // What arrived in time order before the failure still reaches the
        // store; the wrapped part would leave a gap, so it is dropped.
        try {
            // A failure here is logged and not passed on, so the caller sees the exception that
            // broke off the download.
            sink.consume_all();
        } catch (const std::exception& e) {
            qWarning() << "KT capture: samples received before the failure were lost:" << e.what();
        }
        throw;
    }
    for (const std::uint8_t b : wrapped_part)
        decode(b);
}

// The member functions are defined in this source file, so another sink type needs its own
// instantiation here and an extern declaration in the header.
template class capture<hw::zelvaro_capture<hw::logic_trs<std::uint8_t, std::uint8_t>>>;

} // namespace kt

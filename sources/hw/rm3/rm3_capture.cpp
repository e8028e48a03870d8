/*
 * Carries one capture from the configuration frame to a drained FIFO, on the caller's thread.
 * do_capture builds the frame and claims the device, then run sends it, waits for the trigger,
 * receives the records and finishes. Other threads follow along through the status, the progress
 * and the atomic flags, and step in through the abort semaphore. reset has to come before each
 * run, because do_capture itself clears neither the flags nor an old abort.
 */
#include "hw/rm3/rm3_capture.h"

#include "hw/drivers/ftdi/d2xx_api.h"
#include "hw/drivers/ftdi/d2xx_device.h"
#include "hw/exception.h"
#include "hw/rm3/internal/fifo_flush.h"
#include "hw/serial_registry.h"
#include "hw/status.h"
#include "hw/timing_profile.h"
#include "vel_cpp/utils/vel_elapsed_timer.h"
#include "vel_cpp/utils/vel_progress.h"

#include <chrono>

namespace rm3 {

namespace {

constexpr std::uint8_t cmd_poll = 0x5A;
constexpr std::uint8_t cmd_stop = 0xE4;
constexpr std::uint8_t cmd_stop_end = 0xF3;
constexpr std::uint8_t cmd_drain = 0xFF;
const std::vector<std::uint8_t> prepare_bytes = {0xE4, 0xF3, 0xFF, 0x00, 0xE6};
const std::vector<std::uint8_t> arm_bytes = {0xF0, 0xE3};
constexpr auto busy_wait = std::chrono::seconds(5);

} // namespace

capture::capture(d2xx::device& link, sink_t& sink, std::timed_mutex& busy, hw::status& status,
                 vel::progress& progress)
    : link_(link), sink_(sink), busy_(busy), status_(status), progress_(progress)
{}

capture::~capture()
{
    abort_.notify();
}

void capture::reset()
{
    progress_.set(0);
    status_.set(hw::state_t::preparing);
    abort_.set_count(0);
    cfg_done_ = false;
    ready_flag_ = false;
    trig_flag_ = false;
}

void capture::do_capture(config cfg, const std::function<void()>& industrial_ports,
                         const std::vector<std::uint64_t>& steps_a, std::uint32_t clock_a,
                         const std::vector<std::uint64_t>& steps_b, std::uint32_t clock_b,
                         const std::string& serial, hw::trigger_mode_t trigger_mode)
{
    // Clears running_ on every way out, exceptions included. It is declared before the claim on
    // busy_ and so destroyed after it: when running_ turns false, this call has already released
    // the device.
    struct clear_on_exit
    {
        std::atomic<bool>& flag;
        ~clear_on_exit() { flag = false; }
    } running{running_};
    running_ = true;

    // A configuration the device cannot take is refused before anything is
    // sent and before the previous capture is cleared.
    cfg.trig_clock = {clock_a, clock_b};
    std::vector<std::uint8_t> configuration;
    try {
        configuration = frame(cfg, steps_a, steps_b);
    } catch (...) {
        // reset left the status at preparing, so each refusal before the run puts it back to idle.
        status_.set(hw::state_t::idle);
        throw;
    }
    // The arm bytes travel in the same write as the frame, directly behind it.
    configuration.insert(configuration.end(), arm_bytes.begin(), arm_bytes.end());

    if (trigger_mode == hw::trigger_mode_t::single)
        reset_sink(cfg);
    std::unique_lock<std::timed_mutex> claim(busy_, std::defer_lock);
    // Another holder of busy_ gets five seconds to let go. Once taken, the claim lasts until
    // do_capture returns or throws.
    if (!claim.try_lock_for(busy_wait)) {
        status_.set(hw::state_t::idle);
        throw hw::exception(hw::HW_busy);
    }
    // Checked under the claim, so a link lost during the wait is noticed.
    if (!link_.is_connected()) {
        status_.set(hw::state_t::idle);
        throw hw::exception(hw::HW_not_open);
    }
    hw::opened_serials().add(serial);
    run(cfg, configuration, industrial_ports, serial, trigger_mode);
}

void capture::run(const config& cfg, const std::vector<std::uint8_t>& configuration,
                  const std::function<void()>& industrial_ports, const std::string&,
                  hw::trigger_mode_t trigger_mode)
{
    stop_if_aborted(0);
    if (industrial_ports)
        industrial_ports();
    stop_if_aborted(0);

    flush_fifo(link_);
    link_.write(prepare_bytes);
    pause_ms(hw::timing().rm3.stop_pause_ms);
    link_.write(configuration);
    cfg_done_ = true;
    status_.set(hw::state_t::waiting_trigger);

    // Outside the try below: an abort before the trigger has no new records to hand on.
    wait_for_trigger();
    trig_flag_ = true;
    try {
        if (trigger_mode == hw::trigger_mode_t::normal)
            reset_sink(cfg);
        status_.set(hw::state_t::triggered);
        receive(cfg);
    } catch (...) {
        // What arrived before the failure still reaches the store.
        try {
            // A second failure here is swallowed, so the caller sees the exception that ended the
            // capture.
            sink_.consume_all();
        } catch (...) {
        }
        throw;
    }
    finish();
}

void capture::reset_sink(const config& cfg)
{
    // The period is -1.0 with an external clock, whose edges have no spacing known here. The
    // default configuration passes 20000000 - 18000000 = 2000000 pre-trigger samples.
    sink_.reset(static_cast<std::int64_t>(cfg.pre_trigger_samples()), cfg.ext_clock ? -1.0 : period_s_,
                static_cast<std::int64_t>(cfg.post_trig_samples));
}

// An abort already requested (count above 0) with wait_ms 0 only looks;
// otherwise waits up to wait_ms for one.
void capture::stop_if_aborted(std::uint32_t wait_ms)
{
    const bool aborted = wait_ms == 0 ? abort_.count() > 0 : abort_.wait(vel::timeout{wait_ms, false});
    if (aborted) {
        stop();
        throw hw::exception(hw::HW_aborted_by_user);
    }
}

void capture::wait_for_trigger()
{
    const auto poll_ms = static_cast<std::uint32_t>(hw::timing().rm3.trigger_poll_ms);
    // The first bytes in the queue count as the trigger. There is no time limit, only an abort or
    // a failing link ends the wait early. A poll time of 0 becomes 1 ms, since stop_if_aborted(0)
    // would not wait and the loop would spin.
    while (link_.queue_status() == 0)
        stop_if_aborted(poll_ms == 0 ? 1 : poll_ms);
}

void capture::receive(const config& cfg)
{
    const std::int64_t no_data_ms = hw::timing().rm3.no_data_ms;
    record_parser parser(cfg.ext_clock, cfg.ext_clock_edge, cfg.post_trig_samples);
    vel::elapsed_timer since_data;
    for (;;) {
        std::uint32_t queued = 0;
        for (;;) {
            if (abort_.wait(vel::timeout{0, false})) {
                stop();
                throw hw::exception(hw::HW_aborted_by_user);
            }
            // Measures the time since the last full delivery, not the length of the capture: the
            // timer restarts after each complete read.
            if (since_data.elapsed_ms() > no_data_ms) {
                stop();
                throw hw::exception(hw::HW_no_data);
            }
            link_.write_byte(cmd_poll);
            queued = link_.queue_status();
            if (queued >= 2)
                break;
        }
        // Records are two bytes long, so an odd byte stays queued for the next pass: 7 queued
        // bytes give a read of 6.
        const std::uint32_t wanted = queued & ~1u;
        const std::vector<std::uint8_t> bytes = link_.read(wanted);
        parser.parse(bytes.data(), bytes.size(), [this](record_t& r) { sink_.append(r, 0); });
        if (parser.complete())
            sink_.consume_all();
        if (parser.last_record_triggered())
            status_.set(hw::state_t::streaming);
        progress_.set(parser.percent());
        // Comes before the short-read check, so a short read that still completes the capture is
        // no error.
        if (parser.complete())
            return;
        if (bytes.size() < wanted) {
            // The device announced records it then did not deliver.
            stop();
            throw hw::exception(hw::HW_no_data);
        }
        since_data.restart();
    }
}

void capture::finish()
{
    const hw::rm3_timing timing = hw::timing().rm3;
    sink_.consume_all();
    stop();
    status_.set(hw::state_t::idle);
    const vel::elapsed_timer since;
    // The pause comes only when the queue looks empty, and the loop then looks again, so bytes
    // arriving late start another round. The timer is not restarted: the limit covers the whole
    // drain, and ready_flag_ is set only after it succeeds.
    while (link_.queue_status() != 0) {
        if (since.elapsed_ms() > timing.drain_limit_ms)
            throw hw::exception(hw::HW_startup_flush_timeout);
        link_.purge(d2xx::purge_rx);
        link_.write_byte(cmd_drain);
        if (link_.queue_status() == 0)
            pause_ms(timing.drain_pause_ms);
    }
    ready_flag_ = true;
}

void capture::stop()
{
    status_.set(hw::state_t::idle);
    progress_.set(0);
    link_.write_byte(cmd_stop);
    pause_ms(hw::timing().rm3.stop_pause_ms);
    link_.write_byte(cmd_stop_end);
}

} // namespace rm3

/*
 * Runs one capture from start to finish on the calling thread. do_capture holds the device lock
 * while it loads and starts the device, sits out the pre-trigger time, arms, polls for the trigger
 * and then lets collect move bytes from the link through the parser into the sink. stop_request_
 * is both the stop signal and the timer of the longer waits, so a stop cuts them short. Failures
 * leave as exceptions, and those that strike while samples arrive first pass through
 * end_with_partial_data, which keeps what was received. reset() has to come before each run, since
 * consumed_ and underrun steer the loop in collect.
 */
#include "hw/pe6/capture.h"

#include "hw/exception.h"
#include "hw/pe6/internal/buffer_parser.h"
#include "hw/pe6/internal/communication.h"
#include "hw/serial_registry.h"
#include "hw/status.h"
#include "hw/timing_profile.h"
#include "hw/trigger_mode.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <thread>

namespace pe6 {

namespace {

// A pool consumes groups whose records waited longer than this.
constexpr std::uint32_t pe6_stale_group_ms = 50;
// Bounds the draining of a device that goes on sending after a stop.
constexpr int pe6_drain_passes = 100;

// With a zero time-out a semaphore wait becomes a poll: it tells whether a stop is pending without
// blocking.
vel::timeout pe6_no_wait()
{
    return vel::timeout{0, false};
}

void pe6_settle()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(hw::timing().pe6_settle_ms));
}

// Clears the running flag however the run ends (after the lock is released:
// declared before it).
struct pe6_running_flag
{
    explicit pe6_running_flag(std::atomic<bool>& flag) : flag_(flag) { flag_ = true; }
    ~pe6_running_flag() { flag_ = false; }
    std::atomic<bool>& flag_;
};

} // namespace

capture::capture(communication& link, sink_t& sink, std::timed_mutex& device_lock, hw::status& status,
                 vel::progress& progress, const std::function<void(std::string)>& log)
    : link_(link), sink_(sink), device_lock_(device_lock), status_(status), progress_(progress), log_(log),
      loader_(link), status_getter_(link)
{}

capture::~capture()
{
    stop_request_.notify();
}

void capture::reset()
{
    progress_.set(0);
    status_.set(hw::state_t::preparing);
    stop_request_.set_count(0);
    cfg_done = false;
    ready_flag = false;
    trig_flag = false;
    underrun = false;
    streaming_reported_ = false;
    consumed_ = 0;
}

// The frequency is held at 1 or more to keep the division defined. With the default 1000000
// samples, 900000 of them post-trigger, at 250 MHz, 100000 * 1000 / 250000000 truncates to 0, so
// the wait is the 100 ms margin alone.
std::int64_t capture::pretrigger_wait_ms(const config_t& config)
{
    const std::int64_t f = std::max<std::int64_t>(config.sample_clock.get_frequency(), 1);
    return (config.samples - config.post_trig_samples) * 1000 / f + 100;
}

void capture::stopped_by_user()
{
    loader_.stop();
    throw hw::exception(hw::HW_aborted_by_user);
}

void capture::reset_sink(const config_t& config)
{
    const float period = 1.0f / static_cast<float>(config.sample_clock.get_frequency());
    sink_.reset(config.samples - config.post_trig_samples, static_cast<double>(period),
                config.post_trig_samples);
}

void capture::clear_link(const char* message)
{
    // Takes what the device still sends until it falls silent.
    for (int pass = 0; pass < pe6_drain_passes; ++pass) {
        pe6_settle();
        // A pass that brings fewer than 2 bytes counts as silence. With a message given, each
        // noisier pass also repeats the stop command; with null the bytes are just dropped.
        if (link_.receive_all().size() < 2) {
            return;
        }
        if (message != nullptr) {
            log_(message);
            loader_.stop();
        }
    }
}

void capture::do_capture(const config_t& config, const std::vector<std::uint64_t>& steps_a,
                         const std::vector<std::uint64_t>& steps_b, const std::string& serial,
                         hw::trigger_mode_t trigger_mode)
{
    pe6_running_flag run(running);
    std::unique_lock<std::timed_mutex> lock(device_lock_, std::defer_lock);
    if (!lock.try_lock_for(std::chrono::seconds(5))) {
        status_.set(hw::state_t::idle);
        throw hw::exception(hw::HW_busy);
    }
    // Stopped before it began: nothing is sent, the last capture stays.
    if (stop_request_.wait(pe6_no_wait())) {
        status_.set(hw::state_t::idle);
        throw hw::exception(hw::HW_aborted_by_user);
    }
    if (!link_.running()) {
        // A link thread that failed says why.
        link_.receive_count();
        throw hw::exception(hw::HW_not_open);
    }
    config_loader::check(config, steps_a.size(), steps_b.size());

    buffer_parser parser([this](record_t& record) { sink_.append(record, 0); });
    // In normal mode the sink keeps the previous capture until the new trigger has come; in the
    // other modes it is emptied here, before the device is touched.
    const bool keep_until_trigger = trigger_mode == hw::trigger_mode_t::normal;
    if (!keep_until_trigger) {
        reset_sink(config);
    }

    status_getter_.get_status(device_status_);
    loader_.load_config(config, steps_a, steps_b);
    status_getter_.get_status(device_status_);
    log_("Clear any previous data");
    loader_.stop();
    // The stream is shut before draining, so that clear_link has only leftovers of an earlier run
    // to discard.
    loader_.set_stream(0);
    clear_link(nullptr);
    status_getter_.get_status(device_status_);
    loader_.write_settings_and_start(config);
    cfg_done = true;

    wait_pretrigger(config);
    // Armed only after the wait, so that the trigger cannot fire before the pre-trigger samples
    // have had time to gather.
    loader_.arm_trigger();
    status_.set(hw::state_t::waiting_trigger);
    wait_trigger(serial);

    log_("Trigg'd !!");
    loader_.set_stream(1);
    trig_flag = true;
    // The stream is already open, but nothing is parsed before collect, so this late reset loses
    // no record of the new run.
    if (keep_until_trigger) {
        reset_sink(config);
    }
    status_.set(hw::state_t::triggered);
    collect(config, serial, parser, steps_a.empty() && steps_b.empty());
}

void capture::wait_pretrigger(const config_t& config)
{
    const std::int64_t wait_ms = pretrigger_wait_ms(config);
    log_("waiting for pretrig: " + std::to_string(wait_ms) + " ms");
    const double scaled = static_cast<double>(wait_ms) * hw::timing().pe6_pretrigger_wait_scale;
    // The cap keeps the value within 32 bits (at most 4294967295), since converting a larger
    // double would be undefined.
    const auto limit = static_cast<std::uint32_t>(std::min(scaled, 4.0e9));
    // A stop ends the wait at once: at slow rates it lasts minutes.
    if (stop_request_.wait(vel::timeout{limit, false})) {
        stopped_by_user();
    }
}

void capture::wait_trigger(const std::string& serial)
{
    const auto poll = static_cast<std::uint32_t>(hw::timing().pe6_trigger_poll_ms);
    for (;;) {
        hw::opened_serials().add(serial);
        status_getter_.get_status(device_status_);
        if (device_status_.trig_seen) {
            return;
        }
        // Doubles as the pause between two status requests.
        if (stop_request_.wait(vel::timeout{poll, false})) {
            loader_.stop();
            log_("Aborted by the user");
            throw hw::exception(hw::HW_aborted_by_user);
        }
    }
}

void capture::end_with_partial_data(bool link_alive)
{
    // Call this only from inside a catch block: the exception being handled is saved here and
    // rethrown at the end, once the sink and the status are in order.
    const std::exception_ptr cause = std::current_exception();
    sink_.consume_all();
    consumed_ = sink_.get_consumed_samples();
    // A port that is gone gets no more commands.
    if (link_alive) {
        loader_.stop();
        loader_.set_stream(0);
    }
    progress_.set(0);
    sink_.resize_trs_to_consumed();
    status_.set(hw::state_t::idle);
    std::rethrow_exception(cause);
}

void capture::collect(const config_t& config, const std::string& serial, buffer_parser& parser, bool force)
{
    const std::int64_t post = config.post_trig_samples;
    std::uint32_t percent = 0;
    // With no post-trigger samples asked for, the loop is skipped and the run goes straight to its
    // closing steps.
    while (consumed_ < post && !underrun) {
        hw::opened_serials().add(serial);
        if (stop_request_.wait(pe6_no_wait())) {
            sink_.wake_consumer();
            status_.set(hw::state_t::idle);
            stopped_by_user();
        }
        try {
            // Fewer bytes than one record means an underrun. The loop still parses what did
            // arrive, then ends.
            underrun = link_.wait_for(buffer_parser::record_size) < buffer_parser::record_size;
        } catch (...) {
            // The port went: what it brought before still counts.
            try {
                // A parse error here is swallowed, so the link error is again the current
                // exception when end_with_partial_data saves it.
                parser.parse(link_.receive_all(), force);
            } catch (...) {
            }
            log_("Serial link lost during the capture");
            end_with_partial_data(false);
        }
        last_read_ = link_.receive_all();
        try {
            parser.parse(last_read_, force);
        } catch (const hw::exception& e) {
            // Other device errors pass through unchanged, without the partial-data ending.
            if (e.code() != hw::HW_no_data) {
                throw;
            }
            log_("Broken record in the device data, capture ended");
            // What came before the break is a capture of its own.
            ready_flag = true;
            end_with_partial_data(true);
        }
        consumed_ = sink_.get_consumed_samples();
        if (sink_.is_triggered() && !streaming_reported_) {
            streaming_reported_ = true;
            status_.set(hw::state_t::streaming);
        }
        sink_.consume_stale_groups(pe6_stale_group_ms);
        // Whole percents, rounded down: 449999 of 900000 gives 49. The clamp below covers a last
        // batch that overshoots the target, and progress is set only when the number changes.
        const double share =
            post > 0 ? std::trunc(static_cast<double>(consumed_) * 100.0 / static_cast<double>(post)) : 100.0;
        const auto now = static_cast<std::uint32_t>(std::clamp(share, 0.0, 100.0));
        if (now != percent) {
            percent = now;
            progress_.set(now);
        }
    }

    // Groups too fresh to count as stale are still waiting in the sink, so they are taken in
    // before the final count is logged.
    sink_.consume_all();
    consumed_ = sink_.get_consumed_samples();
    log_("\n\rCapture done, post_trig_samples = " + std::to_string(consumed_) + " Underrun ? " +
         (underrun ? "true" : "false") + " Stopping capture");
    loader_.stop();
    clear_link("dumping post capture data...");
    loader_.set_stream(0);
    status_.set(hw::state_t::idle);
    // Set after the status, so whoever sees the flag finds the device stopped and the status
    // already idle. The running flag falls later, when do_capture returns.
    ready_flag = true;
}

} // namespace pe6

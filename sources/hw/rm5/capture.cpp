/*
 * Runs one RM5 capture from configuration to stopped device. do_capture holds the device lock
 * throughout: it loads the configuration, waits for the pre-trigger samples, arms, polls for the
 * trigger and hands over to collect. There the calling thread reads the device while a pool thread
 * parses the previous buffer into the sink, and the two buffers swap once the parse is done. A
 * stop request is noticed in each of the waiting phases and ends the run with HW_aborted_by_user.
 * reset belongs before a run, since it clears the flags and any stop request left over.
 */
#include "hw/rm5/capture.h"

#include "hw/d3xx/d3xx_device.h"
#include "hw/d3xx/d3xx_status.h"
#include "hw/driver_exceptions.h"
#include "hw/exception.h"
#include "hw/rm5/internal/buffer_parser.h"
#include "hw/serial_registry.h"
#include "hw/status.h"
#include "hw/timing_profile.h"
#include "hw/trigger_mode.h"
#include "vel_cpp/utils/thread_pool_light.h"
#include "vel_cpp/utils/vel_string.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <future>

namespace rm5 {

namespace {

// A pool consumes groups whose records waited longer than this.
constexpr std::uint32_t stale_group_ms = 50;
// How long one pass waits for the parse of the previous buffer.
constexpr std::uint32_t parse_wait_ms = 100;

vel::timeout no_wait()
{
    return vel::timeout{0, false};
}

// Clears the running flag however the run ends (after the lock is released:
// declared before it).
struct running_flag
{
    explicit running_flag(std::atomic<bool>& flag) : flag_(flag) { flag_ = true; }
    ~running_flag() { flag_ = false; }
    std::atomic<bool>& flag_;
};

} // namespace

capture::capture(d3xx::device& device, sink_t& sink, std::timed_mutex& device_lock, hw::status& status,
                 vel::progress& progress, const std::function<void(std::string)>& log)
    : device_(device), sink_(sink), device_lock_(device_lock), status_(status), progress_(progress),
      log_(log), link_(device, log), loader_(link_)
{}

capture::~capture()
{
    stop_request_.notify();
}

void capture::reset()
{
    progress_.set(0);
    status_.set(hw::state_t::preparing);
    // Drops a stop meant for the previous run, which would otherwise end the next one at its first
    // wait.
    stop_request_.set_count(0);
    cfg_done = false;
    ready_flag = false;
    trig_flag = false;
    streaming_reported_ = false;
    consumed_ = 0;
    overflow = false;
}

// Time to fill the pre-trigger part, plus 100 ms: 1,500,000 samples with 500,000 after the trigger
// at 1 MHz give 1000 + 100 = 1100 ms. A frequency of 0 counts as 1 to avoid dividing by zero.
// post_trig_samples must not exceed samples.
std::uint64_t capture::pretrigger_wait_ms(const config_t& config)
{
    const std::uint64_t f = std::max<std::uint32_t>(config.sample_clock.get_frequency(), 1);
    return (config.samples - config.post_trig_samples) * 1000 / f + 100;
}

// Used when the device reports no fill level. Slow clocks get small requests, which fill sooner:
// below 5 MHz 320 bytes, from 5 MHz 3200, from 25 MHz 32000.
std::uint32_t capture::fallback_read_size(std::uint32_t sampling_hz)
{
    if (sampling_hz < 5000000) {
        return 320;
    }
    return sampling_hz < 25000000 ? 3200 : 32000;
}

// Stops the device and always leaves by exception, so callers need no return after it.
void capture::stopped_by_user()
{
    loader_.stop();
    throw hw::exception(hw::HW_aborted_by_user);
}

void capture::reset_sink(const config_t& config)
{
    const float period = 1.0f / static_cast<float>(config.sample_clock.get_frequency());
    sink_.reset(static_cast<std::int64_t>(config.samples - config.post_trig_samples),
                static_cast<double>(period), static_cast<std::int64_t>(config.post_trig_samples));
}

void capture::do_capture(const config_t& config, const std::vector<std::uint64_t>& steps_a,
                         const std::vector<std::uint64_t>& steps_b, const std::string& serial,
                         hw::trigger_mode_t trigger_mode)
{
    running_flag run(running);
    std::unique_lock<std::timed_mutex> lock(device_lock_, std::defer_lock);
    if (!lock.try_lock_for(std::chrono::seconds(5))) {
        status_.set(hw::state_t::idle);
        throw hw::exception(hw::HW_busy);
    }
    if (device_.handle() == nullptr) {
        d3xx::throw_error(d3xx::status::device_not_opened);
    }
    // Comes before the sink is reset and the device is written, so a configuration refused here
    // leaves the previous capture in place.
    config_loader::check(config, steps_a.size(), steps_b.size());

    log_("Tryin USB buffer capacity reserve: " + vel::ftoa(double(buffer_capacity) / 1e6, 6) + "MB");
    buffer_parser parser([this](record_t& record) { sink_.append(record, 0); });
    // Only normal mode keeps the previous capture until the trigger.
    const bool keep_until_trigger = trigger_mode == hw::trigger_mode_t::normal;
    if (!keep_until_trigger) {
        reset_sink(config);
    }

    loader_.load_config(config, steps_a, steps_b);
    if (config.run_bit_after_arm) {
        loader_.prestart(0);
    }
    loader_.stop();
    link_.sleep_ms(hw::timing().rm5_stop_settle_ms);
    device_status_ = decode(loader_.read_status());
    loader_.write_settings_and_start(config);
    cfg_done = true;

    wait_pretrigger(config);
    // Armed only after the pre-trigger wait, so that the samples before the trigger have had time
    // to be recorded.
    loader_.arm_trigger();
    if (config.run_bit_after_arm) {
        loader_.write_settings_running(config);
    }
    status_.set(hw::state_t::waiting_trigger);
    wait_trigger(serial);

    trig_flag = true;
    // In normal mode the old capture goes only now, just before collect appends the new one.
    if (keep_until_trigger) {
        reset_sink(config);
    }
    status_.set(hw::state_t::triggered);
    collect(config, serial, parser);
}

void capture::wait_pretrigger(const config_t& config)
{
    const std::uint64_t wait_ms = pretrigger_wait_ms(config);
    log_("waiting for pretrig: " + std::to_string(wait_ms) + " ms");
    const double scaled = static_cast<double>(wait_ms) * hw::timing().rm5_pretrigger_wait_scale;
    // The cap keeps the value inside 32 bits, as converting a larger double would be undefined;
    // 4.0e9 ms is about 46 days.
    const auto limit = static_cast<std::uint32_t>(std::min(scaled, 4.0e9));
    // A stop ends the wait at once: at slow rates it can last minutes.
    if (stop_request_.wait(vel::timeout{limit, false})) {
        stopped_by_user();
    }
}

// Has no time limit: only a trigger, a stop request or an exception ends it. The status is tested
// before the stop request, so a trigger already seen wins.
void capture::wait_trigger(const std::string& serial)
{
    for (;;) {
        hw::opened_serials().add(serial);
        device_status_ = decode(loader_.read_status());
        if (device_status_.trig_seen) {
            return;
        }
        link_.sleep_ms(hw::timing().rm5_trigger_poll_ms);
        if (stop_request_.wait(no_wait())) {
            stopped_by_user();
        }
    }
}

// Each working pass starts parsing the back buffer and meanwhile reads into the front one. The
// first pass parses an empty buffer, since nothing has been read yet. Failures are kept until the
// loop has ended, so that data already received still reaches the sink.
void capture::collect(const config_t& config, const std::string& serial, buffer_parser& parser)
{
    std::vector<std::uint8_t> first;
    std::vector<std::uint8_t> second;
    first.reserve(buffer_capacity);
    second.reserve(buffer_capacity);
    std::vector<std::uint8_t>* front = &first;
    std::vector<std::uint8_t>* back = &second;

    vel::semaphore parse_done_event{1, 0};
    std::atomic<bool> parse_done{true};
    std::exception_ptr parse_error;
    // Runs on a pool thread and looks at back through a reference, so the pointers may be swapped
    // only after parse_done. An exception is stored because waiting on the future would not show
    // it, and it is stored before parse_done is set, so the loop finds it complete.
    const auto parse_back = [&parser, &back, &parse_done, &parse_done_event, &parse_error] {
        try {
            parser.parse(*back);
        } catch (...) {
            parse_error = std::current_exception();
        }
        parse_done = true;
        parse_done_event.notify();
    };

    const auto post = static_cast<std::int64_t>(config.post_trig_samples);
    const std::uint32_t sampling_hz = config.sample_clock.get_frequency();
    d3xx::status_t lost = d3xx::status::ok;
    // True while no parse task is running; it gates the next task, the next read and the consuming
    // of stale groups.
    bool submit = true;
    // Last: its destructor waits for the parse task, which uses the above.
    BS::thread_pool_light pool(2);
    std::future<void> task;

    for (;;) {
        hw::opened_serials().add(serial);
        if (stop_request_.wait(no_wait())) {
            sink_.wake_consumer();
            status_.set(hw::state_t::idle);
            // The task works on local variables of this function, so it is waited for before the
            // exception leaves.
            if (task.valid()) {
                task.wait();
            }
            stopped_by_user();
        }

        bool done = false;
        if (submit) {
            parse_done = false;
            task = pool.submit(parse_back);
            if (post > sink_.get_consumed_samples()) {
                try {
                    device_status_ = decode(loader_.read_status());
                    std::uint64_t size = device_status_.fill_bytes;
                    if (size == 0) {
                        size = fallback_read_size(sampling_hz);
                    }
                    size = std::min<std::uint64_t>(size, back->capacity());
                    const d3xx::status_t read = device_.read_pipe(*front, size, read_timeout_ms);
                    // The error is kept instead of thrown, so the records received before the loss
                    // are still delivered; it is thrown at the end.
                    if (device_lost(read)) {
                        device_.close();
                        lost = read;
                    }
                } catch (const d3xx::exception& e) {
                    if (!device_lost(e.status())) {
                        throw;
                    }
                    lost = e.status();
                }
                // An empty read from a device that is still there is taken as an overflow of its
                // memory.
                overflow = front->empty() && lost == d3xx::status::ok;
            } else {
                // Emptied because this buffer still holds bytes already parsed, which the swap
                // would offer for parsing again.
                front->clear();
                log_("Skipping data collection, enough post-trig data");
                done = true;
            }
        }

        // If the parse takes longer than 100 ms, submit is false and the next pass neither reads
        // nor starts a task; it only looks for a stop and updates the progress.
        submit = parse_done_event.wait(vel::timeout{parse_wait_ms, false}) && parse_done;
        if (submit) {
            std::swap(front, back);
        }
        consumed_ = sink_.get_consumed_samples();
        if (sink_.is_triggered() && !streaming_reported_) {
            streaming_reported_ = true;
            status_.set(hw::state_t::streaming);
        }
        // Only while no parse task appends: a group takes one thread at a time.
        if (submit) {
            sink_.consume_stale_groups(stale_group_ms);
        }
        // Rounded down, so 1999 of 3000 samples show 66. With no post-trigger samples wanted the
        // share is 100, and the clamp covers a sink that has consumed more than post.
        const double share = post > 0 ? std::trunc(static_cast<double>(consumed_) * 100.0 / post) : 100.0;
        progress_.set(static_cast<std::uint32_t>(std::clamp(share, 0.0, 100.0)));

        // parse_error is looked at only when submit is true, as a running task might be writing
        // it. When consumed_ equals post the loop goes on, but the next submitting pass skips the
        // read and sets done.
        if (consumed_ > post || overflow || done || lost != d3xx::status::ok || (submit && parse_error)) {
            break;
        }
    }

    // Every record parsed reaches the sink before it is consumed.
    if (task.valid()) {
        task.wait();
    }
    if (lost != d3xx::status::ok && !parse_error) {
        // What the last read brought before the device went.
        std::vector<std::uint8_t>& unparsed = submit ? *back : *front;
        try {
            parser.parse(unparsed);
        } catch (...) {
            parse_error = std::current_exception();
        }
    }

    bool broken_stream = false;
    if (parse_error) {
        // Rethrown only to look at its code: HW_no_data marks a broken record and is handled much
        // like an overflow, while other exceptions end the run unchanged.
        try {
            std::rethrow_exception(parse_error);
        } catch (const hw::exception& e) {
            broken_stream = e.code() == hw::HW_no_data;
        } catch (...) {
        }
        if (!broken_stream) {
            // The sink failed: the run ends with its error.
            if (lost == d3xx::status::ok) {
                loader_.stop();
            }
            status_.set(hw::state_t::idle);
            std::rethrow_exception(parse_error);
        }
        log_("Broken record in the device data, capture ended");
    }

    sink_.consume_all();
    consumed_ = sink_.get_consumed_samples();
    log_("\n\rCapture done, post_trig_samples = " + std::to_string(consumed_) + " Overrun?" +
         (overflow ? "true" : "false") + " Stopping capture");
    // A device that was lost can no longer take the stop command.
    if (lost == d3xx::status::ok) {
        loader_.stop();
    }
    if (overflow || broken_stream || lost != d3xx::status::ok) {
        progress_.set(0);
        if (overflow) {
            status_.set(hw::state_t::preparing, "memory overflow occured. Cleaning up invalid data...");
        }
        // After an overflow, a broken record or a lost device, the sink keeps only what it has
        // consumed.
        sink_.resize_trs_to_consumed();
    }
    status_.set(hw::state_t::idle);
    // A lost device throws before ready_flag is set; an overflow or a broken record sets it first
    // and then reports HW_no_data, so the samples kept count as ready.
    if (lost != d3xx::status::ok) {
        d3xx::throw_error(lost);
    }
    ready_flag = true;
    if (overflow || broken_stream) {
        throw hw::exception(hw::HW_no_data);
    }
}

} // namespace rm5

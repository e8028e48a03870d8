#include "hw/pa2/capture.h"

#include "hw/driver_exceptions.h"
#include "hw/exception.h"
#include "hw/pa2/sample_words.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace pa2 {

capture::capture(communication& link, data_retriever& retriever, config_loader& loader, sink_t& sink,
                 hw::status& status, vel::progress& progress, std::timed_mutex& device_lock, print_fn print)
    : link_(link), retriever_(retriever), loader_(loader), sink_(sink), status_(status), progress_(progress),
      device_lock_(device_lock), print_(std::move(print))
{}

capture::~capture()
{
    stop_request_ = true;
}

void capture::reset()
{
    progress_.set(0);
    status_.set(hw::state_t::preparing);
    stop_request_ = false;
    cfg_done_ = false;
    ready_flag_ = false;
    trig_flag_ = false;
}

bool capture::has_enough(std::int64_t consumed, std::uint64_t post)
{
    return consumed >= 0 && static_cast<std::uint64_t>(consumed) > post;
}

std::uint32_t capture::percent(std::int64_t consumed, std::uint64_t post)
{
    if (consumed <= 0) {
        return 0;
    }
    if (post == 0) {
        return 100;
    }
    const double share = std::trunc(static_cast<double>(consumed) * 100.0 / static_cast<double>(post));
    return static_cast<std::uint32_t>(std::min(share, 100.0));
}

void capture::do_capture(config cfg, const vnt_core& trigger)
{
    busy_ = true;
    struct busy_cleared
    {
        std::atomic<bool>& flag;
        ~busy_cleared() { flag = false; }
    } clear_busy{busy_};

    std::unique_lock<std::timed_mutex> lock(device_lock_, std::defer_lock);
    if (!lock.try_lock_for(device_lock_wait)) {
        status_.set(hw::state_t::idle);
        throw hw::exception(hw::HW_busy);
    }
    // Stopped before it began: the device is not armed and the last
    // capture stays in the sink.
    if (stop_request_) {
        status_.set(hw::state_t::idle);
        throw hw::exception(hw::HW_aborted_by_user);
    }

    // A record the run cannot take, or beyond what the application lets it
    // hold, is refused before the previous capture is cleared and the device
    // is armed; so is a trigger it cannot use (below).
    if (limit_breach(cfg) != nullptr ||
        cfg.total_samples > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        status_.set(hw::state_t::idle);
        throw hw::exception(hw::HW_invalid_configration);
    }
    const std::uint64_t post = cfg.post_trigger_samples;
    const std::uint64_t pre = cfg.total_samples - post;

    // A trigger the run cannot use is refused as a bad record is: the
    // previous capture stays.
    std::unique_ptr<software_trigger> finder;
    try {
        finder = std::make_unique<software_trigger>(trigger, pre, print_);
    } catch (const hw::exception&) {
        status_.set(hw::state_t::idle);
        throw;
    }
    sink_.reset(static_cast<std::int64_t>(pre), 1.0 / cfg.sampling_rate, static_cast<std::int64_t>(post));
    retriever_.clear();

    cfg.run = 1;
    loader_.load(cfg);
    cfg_done_ = true;
    status_.set(hw::state_t::waiting_trigger);

    word_splitter words;
    for (;;) {
        if (stop_request_) {
            stop_run(cfg);
        }
        if (link_.overrun()) {
            end_on_overrun(cfg);
        }
        // What the readers took before the device went still reaches the
        // sink: the lost device ends the run once the buffer is empty.
        const int lost = retriever_.lost_code();
        const std::vector<std::uint8_t> bytes = retriever_.take(stream_wait);
        if (bytes.empty()) {
            if (lost != 0) {
                end_on_lost_device(lost);
            }
            continue;
        }
        const bool whole = words.split(bytes, [&](std::uint32_t word) {
            for (const sample_t& sample : decode_word(word)) {
                record_t record = finder->process(sample.state, sample.delay);
                sink_.append(record, 0);
            }
            return !stop_request_;
        });
        if (!whole) {
            stop_run(cfg);
        }
        if (!trig_flag_ && finder->is_triggered()) {
            status_.set(hw::state_t::streaming);
            trig_flag_ = true;
        }
        const std::int64_t consumed = sink_.get_consumed_samples();
        progress_.set(percent(consumed, post));
        if (has_enough(consumed, post) || sink_.is_full()) {
            break;
        }
    }

    sink_.consume_all();
    disarm(cfg);
    status_.set(hw::state_t::idle);
    ready_flag_ = true;
}

void capture::disarm(config& cfg)
{
    cfg.run = 0;
    loader_.load(cfg);
}

void capture::stop_run(config& cfg)
{
    sink_.wake_consumer();
    status_.set(hw::state_t::idle);
    disarm(cfg);
    throw hw::exception(hw::HW_aborted_by_user);
}

void capture::end_on_overrun(config& cfg)
{
    if (print_) {
        print_("do_capture: overrun!\n");
    }
    ready_flag_ = true;
    // The device stays armed otherwise. The overrun is the error to report,
    // also when the device does not answer the load.
    try {
        disarm(cfg);
    } catch (const hw::exception&) {
    }
    throw hw::exception(hw::HW_no_data);
}

void capture::end_on_lost_device(int code)
{
    // The device cannot be disarmed any more; what it sent is kept.
    sink_.consume_all();
    status_.set(hw::state_t::idle);
    throw libusb::exception(code);
}

} // namespace pa2

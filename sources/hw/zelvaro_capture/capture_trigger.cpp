/*
 * Settles one common pre-trigger length among groups that may report from different threads. A
 * group calls report_pretrigger and then get_nearest; the report that completes the set takes the
 * minimum under the mutex, runs the callbacks outside it and then releases the waiters. Without a
 * reset between captures done_ stays set, and new reports are stored but change nothing.
 */
#include "hw/zelvaro_capture/capture_trigger.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace hw {

capture_trigger::capture_trigger(std::uint8_t groups_count, log_fn_t log_fn, add_trig_fn_t add_trig_fn)
    : reports_(groups_count), released_(groups_count, 0), log_fn_(std::move(log_fn)),
      add_trig_fn_(std::move(add_trig_fn))
{}

capture_trigger::~capture_trigger()
{
    wake();
}

void capture_trigger::report_pretrigger(std::uint8_t group, std::int64_t span)
{
    std::int64_t nearest = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        reports_.at(group) = report_t{true, span};
        if (done_)
            return;
        const bool complete =
            std::all_of(reports_.begin(), reports_.end(), [](const report_t& r) { return r.reported; });
        if (!complete)
            return;
        // Spans of 120, 80 and 100 give 80; the group holding 120 then trims 40 samples from its
        // front.
        nearest = std::numeric_limits<std::int64_t>::max();
        for (const report_t& r : reports_)
            nearest = std::min(nearest, r.span);
        nearest_ = nearest;
        done_ = true;
    }

    // Waiting groups are released even when a callback throws: they would
    // otherwise block their device threads for good.
    struct release_on_exit
    {
        vel::semaphore& released;
        ~release_on_exit() { released.release_all(); }
    } release{released_};
    log_fn_("nearest trigger marker calculated as: " + std::to_string(nearest));
    add_trig_fn_(nearest);
}

std::int64_t capture_trigger::get_nearest()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Once the set is complete the length is returned without touching the semaphore, even
        // while the callbacks still run.
        if (done_)
            return nearest_;
    }
    released_.wait(vel::timeout{0, true});
    // After a wake() with reports still outstanding, this is the last completed capture's length,
    // or 0 if there was none.
    std::lock_guard<std::mutex> lock(mutex_);
    return nearest_;
}

std::uint64_t capture_trigger::get_groups_count() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return reports_.size();
}

bool capture_trigger::all_reported() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return std::all_of(reports_.begin(), reports_.end(), [](const report_t& r) { return r.reported; });
}

void capture_trigger::reset()
{
    std::lock_guard<std::mutex> lock(mutex_);
    done_ = false;
    released_.set_count(0);
    for (report_t& r : reports_)
        r = report_t{};
}

void capture_trigger::wake()
{
    released_.release_all();
}

} // namespace hw

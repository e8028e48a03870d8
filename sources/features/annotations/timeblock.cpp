#include "features/annotations/timeblock.h"

#include "features/annotations/markers.h"
#include "features/trs/manager.h"
#include "vel_cpp/utils/thread_pool_light.h"

#include <QDebug>

#include <algorithm>
#include <exception>

namespace annotations {

timeblock::timeblock(qint64 id, qint64 start_marker_id, qint64 end_marker_id, std::uint64_t channel,
                     trs::manager* transitions, markers* marker_list, cb_struct callbacks,
                     std::shared_ptr<BS::thread_pool_light> pool)
    : channel_(channel), start_marker_id_(start_marker_id), end_marker_id_(end_marker_id), id_(id),
      cb_(std::move(callbacks)), transitions_(transitions), markers_(marker_list), pool_(std::move(pool))
{}

timeblock::~timeblock()
{
    stop();
}

bool timeblock::uses_marker(qint64 marker_id) const
{
    return marker_id == markers::all_markers || start_marker_id_.load() == marker_id ||
           end_marker_id_.load() == marker_id;
}

std::uint32_t timeblock::get_state() const
{
    std::lock_guard<std::mutex> lock(state_mutex_);
    return state_;
}

void timeblock::set_state(std::uint32_t state)
{
    std::lock_guard<std::mutex> lock(state_mutex_);
    state_ = state;
}

void timeblock::stop_locked()
{
    if (!run_)
        return;
    running_ = false;
    {
        std::unique_lock<std::mutex> lock(run_->mutex);
        run_->cancelled = true;
        run_->finished_changed.wait(lock, [this] { return !run_->started || run_->finished; });
    }
    run_.reset();
}

void timeblock::stop()
{
    std::lock_guard<std::mutex> lock(worker_mutex_);
    stop_locked();
}

void timeblock::restart()
{
    std::lock_guard<std::mutex> lock(worker_mutex_);
    restarting_ = true;
    stop_locked();
    bool measured = false;
    {
        std::lock_guard<std::mutex> compute_lock(compute_mutex_);
        measured = !measures_.empty();
    }
    if (!measured) {
        // Nothing to walk the transitions for: no task (a workspace may
        // hold thousands of such blocks, all restarted on every new data).
        // The span is ordered as a computation orders it.
        try {
            transitions_->get_iterator(channel_.load());
            ordered_span();
            set_state(state_computed);
        } catch (...) {
            set_state(state_not_computed);
        }
        restarting_ = false;
        return;
    }
    set_state(state_not_computed);
    running_ = true;
    run_ = std::make_shared<run_state>();
    // The task holds the run, not the block: a cancelled task returns without
    // touching the block, which may be gone by then; a started one is waited
    // for by every stop, the destructor's included.
    pool_->submit([this, run = run_] {
        {
            std::lock_guard<std::mutex> lock(run->mutex);
            if (run->cancelled)
                return;
            run->started = true;
        }
        compute();
        {
            std::lock_guard<std::mutex> lock(run->mutex);
            run->finished = true;
        }
        run->finished_changed.notify_all();
    });
    restarting_ = false;
}

std::pair<qint64, qint64> timeblock::ordered_span()
{
    qint64 start = markers_->get_marker(start_marker_id_.load()).sample;
    qint64 end = markers_->get_marker(end_marker_id_.load()).sample;
    if (start > end) {
        const qint64 earlier = end_marker_id_.load();
        end_marker_id_.store(start_marker_id_.load());
        start_marker_id_.store(earlier);
        std::swap(start, end);
    }
    return {start, end};
}

bool timeblock::add_measure_locked(std::uint32_t kind, std::uint8_t channel)
{
    const bool present = std::any_of(measures_.begin(), measures_.end(), [&](const auto& each) {
        return each->kind() == kind && each->channel() == channel;
    });
    if (present)
        return false;
    measures_.erase(std::remove_if(measures_.begin(), measures_.end(),
                                   [kind](const auto& each) { return each->kind() == kind; }),
                    measures_.end());
    measures_.push_back(std::make_unique<measure>(kind, channel));
    std::lock_guard<std::mutex> results_lock(results_mutex_);
    results_.erase(std::remove_if(results_.begin(), results_.end(),
                                  [kind](const measure& each) { return each.kind() == kind; }),
                   results_.end());
    results_.emplace_back(kind, channel);
    return true;
}

void timeblock::add_measure(std::uint32_t kind, std::uint8_t channel)
{
    add_measures({{kind, channel}});
}

void timeblock::add_measures(const std::vector<std::pair<std::uint32_t, std::uint8_t>>& keys)
{
    if (keys.empty())
        return;
    stop();
    {
        std::lock_guard<std::mutex> compute_lock(compute_mutex_);
        bool added = false;
        for (const auto& [kind, channel] : keys)
            added = add_measure_locked(kind, channel) || added;
        // Nothing to add; a computation cut short above starts again.
        if (!added && get_state() == state_computed)
            return;
    }
    restart();
}

void timeblock::remove_measures(std::uint32_t kind)
{
    stop();
    {
        std::lock_guard<std::mutex> compute_lock(compute_mutex_);
        measures_.erase(std::remove_if(measures_.begin(), measures_.end(),
                                       [kind](const auto& each) { return each->kind() == kind; }),
                        measures_.end());
        std::lock_guard<std::mutex> results_lock(results_mutex_);
        results_.erase(std::remove_if(results_.begin(), results_.end(),
                                      [kind](const measure& each) { return each.kind() == kind; }),
                       results_.end());
    }
    cb_.update_display();
}

std::vector<measure> timeblock::get_measures() const
{
    std::lock_guard<std::mutex> lock(results_mutex_);
    return results_;
}

std::vector<std::pair<std::uint32_t, std::uint8_t>> timeblock::get_measure_keys() const
{
    std::lock_guard<std::mutex> lock(results_mutex_);
    std::vector<std::pair<std::uint32_t, std::uint8_t>> keys;
    keys.reserve(results_.size());
    for (const measure& each : results_)
        keys.emplace_back(each.kind(), each.channel());
    return keys;
}

// The task's body. Whatever escapes the computation (a bad_alloc, a failing
// display callback, a store that cannot be read) ends it here, not the
// process: the block is left without a result.
void timeblock::compute()
{
    std::lock_guard<std::mutex> compute_lock(compute_mutex_);
    try {
        compute_locked();
    } catch (const std::exception& error) {
        abandon(error.what());
    } catch (...) {
        abandon("unknown error");
    }
}

void timeblock::abandon(const char* reason)
{
    running_ = false;
    set_state(state_not_computed);
    try {
        qWarning() << "Time block" << id_ << "not computed:" << reason;
    } catch (...) {
        // Not even the log line could be written; the state tells already.
    }
}

// One walk over the block's channel feeding every measure. It stops (state
// not computed, no display update) as soon as running is cleared.
void timeblock::compute_locked()
{
    set_state(state_computing);
    auto stopped = [this] {
        if (keep_going())
            return false;
        set_state(state_not_computed);
        return true;
    };

    // A bounding marker removed as the worker started, or a channel the store
    // does not have, throws here: nothing to compute.
    trs::iterator cursor = transitions_->get_iterator(channel_.load());
    const double sampling_period_s = transitions_->get_sampling_period();
    const auto [start, end] = ordered_span();

    for (const auto& each : measures_) {
        each->init(start, sampling_period_s);
        if (stopped())
            return;
    }
    cursor.reset(start, 10.0, 0);
    trs::tr at = cursor.next();
    if (stopped())
        return;
    // Below the start only when nothing lies at or after it.
    while (at.sample <= end && at.sample >= start) {
        for (const auto& each : measures_) {
            each->process(at);
            if (stopped())
                return;
        }
        if (at.last)
            break;
        at = cursor.next();
        if (stopped())
            return;
    }
    for (const auto& each : measures_) {
        each->finish(end);
        if (stopped())
            return;
    }

    {
        std::lock_guard<std::mutex> lock(results_mutex_);
        results_.clear();
        for (const auto& each : measures_) {
            results_.emplace_back(each->kind(), each->channel());
            results_.back().set_value(each->value());
        }
    }
    running_ = false;
    set_state(state_computed);
    cb_.update_display();
}

} // namespace annotations

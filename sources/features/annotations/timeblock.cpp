#include "features/annotations/timeblock.h"

#include "features/annotations/computation_pool.h"
#include "features/annotations/markers.h"
#include "features/trs/manager.h"

#include <QDebug>

#include <algorithm>
#include <exception>

namespace annotations {

namespace {

// Clears a flag however the scope ends.
class flag_raised
{
public:
    explicit flag_raised(std::atomic<bool>& flag) : flag_(flag) { flag_ = true; }
    ~flag_raised() { flag_ = false; }
    flag_raised(const flag_raised&) = delete;
    flag_raised& operator=(const flag_raised&) = delete;

private:
    std::atomic<bool>& flag_;
};

} // namespace

timeblock::timeblock(qint64 id, qint64 start_marker_id, qint64 end_marker_id, std::uint64_t channel,
                     trs::manager* transitions, markers* marker_list, cb_struct callbacks,
                     std::shared_ptr<computation_pool> pool)
    : id_(id), channel_(channel), transitions_(transitions), markers_(marker_list), cb_(std::move(callbacks)),
      pool_(std::move(pool)), start_marker_id_(start_marker_id), end_marker_id_(end_marker_id)
{}

timeblock::~timeblock()
{
    stop();
}

qint64 timeblock::get_start_marker_id() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return start_marker_id_;
}

qint64 timeblock::get_end_marker_id() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return end_marker_id_;
}

std::pair<qint64, qint64> timeblock::get_marker_ids() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return {start_marker_id_, end_marker_id_};
}

timeblock::layout_keys timeblock::get_layout_keys() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return {start_marker_id_, end_marker_id_, measures_.size()};
}

void timeblock::set_start_marker_id(qint64 id)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        start_marker_id_ = id;
    }
    cb_.layout_changed();
}

void timeblock::set_end_marker_id(qint64 id)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        end_marker_id_ = id;
    }
    cb_.layout_changed();
}

bool timeblock::rebind_marker(qint64 from, qint64 to)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (start_marker_id_ != from && end_marker_id_ != from)
            return false;
        if (start_marker_id_ == from)
            start_marker_id_ = to;
        if (end_marker_id_ == from)
            end_marker_id_ = to;
    }
    cb_.layout_changed();
    return true;
}

bool timeblock::uses_marker(qint64 marker_id) const
{
    if (marker_id == markers::all_markers)
        return true;
    std::lock_guard<std::mutex> lock(mutex_);
    return start_marker_id_ == marker_id || end_marker_id_ == marker_id;
}

std::uint32_t timeblock::get_state() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return state_;
}

void timeblock::set_state(std::uint32_t state)
{
    std::lock_guard<std::mutex> lock(mutex_);
    state_ = state;
}

void timeblock::stop_locked()
{
    if (!run_)
        return;
    run_->cancel();
    pool_->wait_ended(*run_);
    run_.reset();
}

void timeblock::stop()
{
    std::lock_guard<std::mutex> lock(worker_mutex_);
    stop_locked();
}

void timeblock::cancel()
{
    std::lock_guard<std::mutex> lock(worker_mutex_);
    if (run_)
        run_->cancel();
}

void timeblock::restart()
{
    std::lock_guard<std::mutex> lock(worker_mutex_);
    if (const auto work = restart_locked())
        pool_->submit(work);
}

std::shared_ptr<computation> timeblock::restart_deferred()
{
    std::lock_guard<std::mutex> lock(worker_mutex_);
    return restart_locked();
}

std::shared_ptr<computation> timeblock::restart_locked()
{
    {
        // Raised only while the old computation stops: a restart that finds
        // it raised and does nothing is followed by a computation that reads
        // the markers afresh.
        flag_raised restarting(restarting_);
        stop_locked();
    }
    bool measured = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        measured = !measures_.empty();
    }
    if (!measured) {
        // Nothing to walk the transitions for: no computation (a workspace
        // may hold thousands of such blocks, all restarted on every new
        // data). The span is ordered as a computation orders it.
        try {
            transitions_->get_iterator(channel_.load());
            ordered_span();
            set_state(state_computed);
        } catch (...) {
            set_state(state_not_computed);
        }
        return nullptr;
    }
    set_state(state_not_computed);
    // The computation's body runs only while the block is alive: the
    // destructor cancels a queued computation and waits for a started one.
    run_ = std::make_shared<computation>([this](const computation& run) { compute(run); });
    return run_;
}

std::pair<qint64, qint64> timeblock::ordered_span()
{
    const auto [start_id, end_id] = get_marker_ids();
    qint64 start = markers_->get_marker(start_id).sample;
    qint64 end = markers_->get_marker(end_id).sample;
    if (start > end) {
        std::lock_guard<std::mutex> lock(mutex_);
        // Turned round unless the block was bound to another marker meanwhile.
        if (start_marker_id_ == start_id && end_marker_id_ == end_id)
            std::swap(start_marker_id_, end_marker_id_);
        std::swap(start, end);
    }
    return {start, end};
}

bool timeblock::add_measure_locked(std::uint32_t kind, std::uint8_t channel)
{
    if (kind >= measure_kinds_count)
        return false;
    const bool present = std::any_of(measures_.begin(), measures_.end(), [&](const held_measure& each) {
        return each.kind == kind && each.channel == channel;
    });
    if (present)
        return false;
    measures_.erase(std::remove_if(measures_.begin(), measures_.end(),
                                   [kind](const held_measure& each) { return each.kind == kind; }),
                    measures_.end());
    measures_.push_back({0.0, static_cast<std::uint8_t>(kind), channel});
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
        std::lock_guard<std::mutex> lock(mutex_);
        bool added = false;
        for (const auto& [kind, channel] : keys)
            added = add_measure_locked(kind, channel) || added;
        // A block read from a file holds exactly its measures, not the
        // vector's spare room.
        if (added) {
            measures_.shrink_to_fit();
            cb_.layout_changed();
        }
        // Nothing to add; a computation cut short above starts again.
        if (!added && state_ == state_computed)
            return;
    }
    restart();
}

void timeblock::remove_measures(std::uint32_t kind)
{
    stop();
    bool cut = false;
    {
        std::lock_guard<std::mutex> compute_lock(compute_mutex_);
        std::lock_guard<std::mutex> lock(mutex_);
        measures_.erase(std::remove_if(measures_.begin(), measures_.end(),
                                       [kind](const held_measure& each) { return each.kind == kind; }),
                        measures_.end());
        // The figures of the others stand once computed; a computation the
        // stop cut short (or kept from starting) starts again without it.
        cut = state_ != state_computed;
    }
    cb_.layout_changed();
    if (cut)
        restart();
    cb_.update_display();
}

std::vector<measure> timeblock::get_measures() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<measure> copies;
    copies.reserve(measures_.size());
    for (const held_measure& each : measures_) {
        copies.emplace_back(each.kind, each.channel);
        copies.back().set_value(each.value);
    }
    return copies;
}

std::vector<std::pair<std::uint32_t, std::uint8_t>> timeblock::get_measure_keys() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::pair<std::uint32_t, std::uint8_t>> keys;
    keys.reserve(measures_.size());
    for (const held_measure& each : measures_)
        keys.emplace_back(each.kind, each.channel);
    return keys;
}

// The computation's body. Whatever escapes it (a bad_alloc, a failing
// display callback, a store that cannot be read) ends it here, not the
// process: the block is left without a result.
void timeblock::compute(const computation& run)
{
    std::lock_guard<std::mutex> compute_lock(compute_mutex_);
    try {
        compute_locked(run);
    } catch (const std::exception& error) {
        abandon(error.what());
    } catch (...) {
        abandon("unknown error");
    }
}

void timeblock::abandon(const char* reason)
{
    set_state(state_not_computed);
    try {
        qWarning() << "Time block" << id_ << "not computed:" << reason;
    } catch (...) {
        // Not even the log line could be written; the state tells already.
    }
}

// One walk over the block's channel feeding every measure. It stops (state
// not computed, no display update) as soon as the computation is cancelled.
void timeblock::compute_locked(const computation& run)
{
    set_state(state_computing);
    auto stopped = [this, &run] {
        if (run.keep_going())
            return false;
        set_state(state_not_computed);
        return true;
    };

    // A bounding marker removed as the computation started, or a channel the
    // store does not have, throws here: nothing to compute.
    trs::iterator cursor = transitions_->get_iterator(channel_.load());
    const double sampling_period_s = transitions_->get_sampling_period();
    const auto [start, end] = ordered_span();

    // The working fields of every measure, for this walk only. The list of
    // measures does not change while the compute lock is held.
    std::vector<measure> working;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        working.reserve(measures_.size());
        for (const held_measure& each : measures_)
            working.emplace_back(each.kind, each.channel);
    }

    for (measure& each : working) {
        each.init(start, sampling_period_s);
        if (stopped())
            return;
    }
    cursor.reset(start, 10.0, 0);
    trs::tr at = cursor.next();
    if (stopped())
        return;
    // Below the start only when nothing lies at or after it.
    while (at.sample <= end && at.sample >= start) {
        for (measure& each : working) {
            each.process(at);
            if (stopped())
                return;
        }
        if (at.last)
            break;
        at = cursor.next();
        if (stopped())
            return;
    }
    for (measure& each : working) {
        each.finish(end);
        if (stopped())
            return;
    }

    {
        // Values and state change together: a display that reads the state
        // computed reads the values of this walk.
        std::lock_guard<std::mutex> lock(mutex_);
        for (std::size_t i = 0; i < working.size(); ++i)
            measures_[i].value = working[i].value();
        state_ = state_computed;
    }
    cb_.update_display();
}

} // namespace annotations

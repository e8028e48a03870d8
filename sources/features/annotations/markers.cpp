/*
 * Keeps the marker records, the index of their positions by id and the pool of ids in step under
 * one mutex. Public methods that touch the records take the lock; the private helpers expect it
 * held, as the mutex is not recursive. A move limits the wanted sample to the data, snaps it to a
 * neighbour when asked, then applies the bounds. Callbacks run once the lock is released, and
 * revision_ grows with changes to the records, so that a layout made from them can tell when it is
 * out of date.
 */
#include "features/annotations/markers.h"

#include "features/extended_channels/vac_manager.h"
#include "features/trs/manager.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace annotations {

namespace {

// A transition or point nearer than this many pixels catches the marker.
constexpr double snap_distance_px = 15.0;

// Where a marker moved to target lands when the samples before and after it
// are the neighbouring transitions or points: on the nearer one (the later
// one on a tie) when it lies within the snap distance on screen.
qint64 snapped(qint64 target, qint64 before, qint64 after, double scale)
{
    // Double precision: long captures reach far beyond what a float
    // resolves to a pixel.
    const double pixel = std::trunc(static_cast<double>(target) * scale);
    // At scale 0.1, target 1000 is pixel 100; with neighbours 900 and 1200 the earlier one is
    // nearer, 10 pixels off, so the result is 900.
    qint64 candidate = after;
    double distance = static_cast<double>(after) * scale - pixel;
    if (after - target > target - before) {
        candidate = before;
        distance = pixel - static_cast<double>(before) * scale;
    }
    // A negative distance, as when the later sample lies behind the target, catches nothing.
    return distance >= 0.0 && distance < snap_distance_px ? candidate : target;
}

[[noreturn]] void invalid_marker()
{
    throw std::runtime_error("Invalid marker id");
}

} // namespace

markers::markers(trs::manager* transitions, vac::manager* analog_channels)
    : transitions_(transitions), analog_channels_(analog_channels)
{}

// The reference holds until records_ next changes in size or order, so the caller keeps the lock
// for as long as it uses it.
marker& markers::find_marker(qint64 id)
{
    const auto found = index_.find(id);
    if (found == index_.end())
        invalid_marker();
    return records_[found->second];
}

const marker& markers::find_marker(qint64 id) const
{
    const auto found = index_.find(id);
    if (found == index_.end())
        invalid_marker();
    return records_[found->second];
}

// Positions behind a removed record shift down, so the whole index is built anew. Ids must be
// unique by now, as emplace keeps the first of two equal ones.
void markers::reindex_locked()
{
    index_.clear();
    index_.reserve(records_.size());
    for (std::size_t i = 0; i < records_.size(); ++i)
        index_.emplace(records_[i].id, i);
}

template <typename Match>
std::vector<qint64> markers::erase_locked(Match match)
{
    // Kept records first, in order; the removed ones stay whole behind them.
    const auto first_removed = std::stable_partition(
        records_.begin(), records_.end(), [&match](const marker& record) { return !match(record); });
    std::vector<qint64> removed_ids;
    // Nothing matched: revision_ stays as it is, so no layout is made again for nothing.
    if (first_removed == records_.end())
        return removed_ids;
    removed_ids.reserve(static_cast<std::size_t>(records_.end() - first_removed));
    for (auto removed = first_removed; removed != records_.end(); ++removed)
        removed_ids.push_back(removed->id);
    records_.erase(first_removed, records_.end());
    reindex_locked();
    ++revision_;
    ids_.release(removed_ids);
    return removed_ids;
}

qint64 markers::add_locked(std::uint32_t type, std::vector<qint64>& replaced)
{
    // Taken while the old trigger or log marker still holds its id, so the new id differs and the
    // replaced notice names two distinct markers.
    const qint64 id = ids_.take();
    const auto drop_type = [this, &replaced](std::uint32_t dropped) {
        replaced = erase_locked([dropped](const marker& record) { return record.type == dropped; });
    };
    if (type == marker_trigger) {
        if (trigger_marker_id_ != -1)
            drop_type(marker_trigger);
        trigger_marker_id_ = id;
    } else if (type == marker_log_view) {
        if (log_marker_id_ != -1)
            drop_type(marker_log_view);
        log_marker_id_ = id;
    }
    // The size is read after a possible removal and before the push, so it is the position the new
    // record takes.
    index_.emplace(id, records_.size());
    records_.push_back(marker{id, 0, std::to_string(id), type, false, ++name_stamp_});
    ++revision_;
    return id;
}

qint64 markers::add_marker(std::uint32_t type)
{
    qint64 id = 0;
    std::vector<qint64> replaced;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        id = add_locked(type, replaced);
    }
    for (const qint64 old : replaced)
        cb.notify_marker_replaced(old, id);
    return id;
}

qint64 markers::place_trigger_marker(qint64 sample)
{
    qint64 id = 0;
    std::vector<qint64> replaced;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        id = add_locked(marker_trigger, replaced);
        marker& record = find_marker(id);
        // Set directly, without target_sample or settle: the trigger may stand past the samples
        // available so far.
        record.sample = sample;
        record.modified = true;
        ++revision_;
    }
    // Time blocks restart on this call and join workers that read markers:
    // it must come after the lock is released.
    // A block bound to the last trigger marker follows the new one: the id
    // it named is free again and would go to the next marker added.
    for (const qint64 old : replaced)
        cb.notify_marker_replaced(old, id);
    cb.notify_marker_moved(id);
    return id;
}

marker markers::get_marker(qint64 id) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return find_marker(id);
}

marker markers::at(std::uint32_t index) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (index >= records_.size())
        throw std::out_of_range("Vector out of range marker index");
    return records_[index];
}

std::size_t markers::count() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return records_.size();
}

std::size_t markers::count_of_type(std::uint32_t type) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<std::size_t>(std::count_if(
        records_.begin(), records_.end(), [type](const marker& record) { return record.type == type; }));
}

std::vector<marker> markers::get_markers() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return records_;
}

std::vector<marker> markers::get_positions() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<marker> positions;
    positions.reserve(records_.size());
    // The stamp goes along, so a caller can tell whether a name it kept still belongs to the
    // marker, and use read_name if not.
    for (const marker& record : records_)
        positions.push_back(
            marker{record.id, record.sample, std::string(), record.type, record.modified, record.name_stamp});
    return positions;
}

qint64 markers::get_trigger_marker_id() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return trigger_marker_id_;
}

qint64 markers::get_log_marker_id() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return log_marker_id_;
}

// Past the data an ordinary marker stops at the end of what every channel
// holds; a trigger marker keeps its place.
qint64 markers::target_sample(const marker& record, qint64 sample) const
{
    qint64 target = sample;
    const qint64 available = transitions_->get_available_samples();
    // With 5000 samples available, an ordinary marker sent to 6000 stops at 5000, while a trigger
    // stays at 6000.
    if (sample > available && record.type != marker_trigger)
        target = available;
    return std::max<qint64>(target, 0);
}

qint64 markers::settle(marker& record, qint64 target, qint64 lower_bound, qint64 upper_bound)
{
    // A target equal to the present sample changes nothing, and the bounds are not applied then.
    if (target != record.sample) {
        record.modified = true;
        qint64 placed = target;
        if (upper_bound != no_bound)
            placed = std::min(placed, upper_bound);
        // Checked after the upper bound, so the lower one wins when they cross: target 50 with
        // upper 10 and lower 20 ends at 20.
        if (lower_bound != no_bound && placed < lower_bound)
            placed = lower_bound;
        record.sample = placed;
        ++revision_;
    }
    return record.sample;
}

qint64 markers::move_marker(qint64 id, qint64 sample, std::uint64_t channel, double scale, bool snap,
                            bool notify, qint64 lower_bound, qint64 upper_bound)
{
    qint64 result = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        marker& record = find_marker(id);
        qint64 target = target_sample(record, sample);
        if (channel != no_channel && snap && record.type != marker_trigger) {
            trs::iterator cursor = transitions_->get_iterator(channel);
            cursor.reset(target, scale, 0);
            const qint64 before = cursor.previous().sample;
            // Both searches start at the target, so the cursor is reset between them.
            cursor.reset(target, scale, 0);
            const qint64 after = cursor.next().sample;
            target = snapped(target, before, after, scale);
        }
        // The bounds come after snapping and may take the marker off the transition it caught.
        result = settle(record, target, lower_bound, upper_bound);
    }
    // The handler may read or move markers, which would deadlock on mutex_ if it were still held.
    if (notify)
        cb.notify_marker_moved(id);
    return result;
}

qint64 markers::move_marker_vac(qint64 id, qint64 sample, qint64 vac_id, double scale, bool snap, bool notify,
                                qint64 lower_bound, qint64 upper_bound)
{
    qint64 result = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        marker& record = find_marker(id);
        qint64 target = target_sample(record, sample);
        if (snap && record.type != marker_trigger) {
            vac::iterator_t cursor;
            analog_channels_->iterator_reset(vac_id, cursor, target, upper_bound, scale, false);
            // The first two points after the reset serve as the neighbours before and after the
            // target, so the order of these two calls counts.
            const qint64 before = analog_channels_->iterator_next(vac_id, cursor).sample;
            const qint64 after = analog_channels_->iterator_next(vac_id, cursor).sample;
            target = snapped(target, before, after, scale);
        }
        result = settle(record, target, lower_bound, upper_bound);
    }
    if (notify)
        cb.notify_marker_moved(id);
    return result;
}

void markers::remove_marker(qint64 id)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (id == all_markers) {
            records_.clear();
            index_.clear();
            ids_.clear();
            ++revision_;
        } else {
            erase_locked([id](const marker& record) { return record.id == id; });
        }
    }
    // Sent for an unknown id too; after a full clear the handler gets all_markers, -1, rather than
    // the ids removed.
    cb.notify_marker_removed(id);
}

std::vector<qint64> markers::remove_markers_of_type(std::uint32_t type)
{
    std::vector<qint64> removed;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        removed = erase_locked([type](const marker& record) { return record.type == type; });
    }
    if (!removed.empty())
        cb.notify_markers_removed(removed);
    return removed;
}

qint64 markers::place_log_marker(qint64 sample)
{
    qint64 id = -1;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto found = std::find_if(records_.begin(), records_.end(),
                                        [](const marker& record) { return record.type == marker_log_view; });
        std::vector<qint64> replaced;
        // add_locked runs only when no log marker exists, so it has none to replace and the list
        // can be dropped unread.
        id = found != records_.end() ? found->id : add_locked(marker_log_view, replaced);
        log_marker_id_ = id;
        marker& record = find_marker(id);
        // Settled rather than assigned, so placing the marker where it already stands leaves its
        // modified flag as it is.
        settle(record, target_sample(record, sample), no_bound, no_bound);
    }
    cb.notify_marker_moved(id);
    return id;
}

qint64 markers::remove_log_marker()
{
    qint64 id = -1;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto found = std::find_if(records_.begin(), records_.end(),
                                        [](const marker& record) { return record.type == marker_log_view; });
        if (found == records_.end())
            return -1;
        id = found->id;
        erase_locked(
            [id](const marker& record) { return record.id == id && record.type == marker_log_view; });
        log_marker_id_ = -1;
    }
    cb.notify_marker_removed(id);
    return id;
}

// No callback runs here: it is up to the caller to bring what is bound to markers into line with
// the new ids.
void markers::replace_all(std::vector<marker> records, qint64 trigger_marker_id, qint64 log_marker_id)
{
    std::lock_guard<std::mutex> lock(mutex_);
    records_ = std::move(records);
    ids_.clear();
    // Stored ids first, so that a record given a fresh id never takes the id
    // a later record holds.
    std::vector<bool> kept(records_.size());
    // With ids 5, 5, 0, 1 in this order, the first 5 and the 1 are kept; then the second 5 becomes
    // 2 and the 0 becomes 3.
    for (std::size_t i = 0; i < records_.size(); ++i)
        kept[i] = ids_.claim(records_[i].id);
    for (std::size_t i = 0; i < records_.size(); ++i) {
        if (!kept[i])
            records_[i].id = ids_.take();
        // Counts on from the old list's stamps, so a name kept under one of those cannot be taken
        // for a new record's.
        records_[i].name_stamp = ++name_stamp_;
    }
    // Waits for the renumbering, since it files the records under their final ids.
    reindex_locked();
    trigger_marker_id_ = trigger_marker_id;
    log_marker_id_ = log_marker_id;
    ++revision_;
}

} // namespace annotations

#pragma once

#include "features/annotations/id_pool.h"
#include "features/annotations/marker.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace trs {
class manager;
}
namespace vac {
class manager;
}

namespace annotations {

// The markers of a workspace: the user's, the trigger marker and the log
// view's marker, with small positive ids, each held by one marker. Moves can
// snap to a nearby transition of a channel or point of a virtual analog
// channel. The owner hears of moves and removals through the callbacks, which
// run after the lock is released, so a handler may call back into the list.
class markers
{
public:
    struct cb_struct
    {
        std::function<void()> update = [] {};
        std::function<void(long long)> notify_marker_removed = [](long long) {};
        std::function<void(long long)> notify_marker_moved = [](long long) {};
        // A trigger or log marker took the place of another of its type:
        // what was bound to the old one (its id free again) follows the new.
        std::function<void(long long from, long long to)> notify_marker_replaced = [](long long, long long) {};
        // Once for a removal of many markers in one step, with their ids.
        std::function<void(const std::vector<qint64>&)> notify_markers_removed =
            [](const std::vector<qint64>&) {};
    };
    // Installed by the owner before the list is shared between threads.
    cb_struct cb;

    static constexpr std::uint64_t no_channel = 65535;
    static constexpr qint64 no_bound = -1;
    static constexpr qint64 all_markers = -1;

    markers(trs::manager* transitions, vac::manager* analog_channels);
    markers(const markers&) = delete;
    markers& operator=(const markers&) = delete;

    // Adds a marker at sample 0 and returns its id. A trigger or log-view
    // marker replaces the previous one of its type.
    qint64 add_marker(std::uint32_t type);
    // Adds or replaces the trigger marker at `sample`, then (after the lock is
    // released) notifies the move. Returns the marker's id.
    qint64 place_trigger_marker(qint64 sample);

    // Copies: the records may change on other threads right after.
    // std::runtime_error "Invalid marker id" for an unknown id.
    marker get_marker(qint64 id) const;
    // std::out_of_range "Vector out of range marker index" past the end.
    marker at(std::uint32_t index) const;
    std::size_t count() const;
    std::size_t count_of_type(std::uint32_t type) const;
    std::vector<marker> get_markers() const;
    // The same without the names, which a file may make long: where the
    // markers stand, for what lays them out.
    std::vector<marker> get_positions() const;
    // Calls `read` with a marker's name, under the list's lock, and returns
    // what it returns: a name a file made long is read where it lies, as
    // far as the reader goes. std::runtime_error "Invalid marker id" for an
    // unknown id.
    template <typename Reader>
    auto read_name(qint64 id, Reader read) const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return read(find_marker(id).name);
    }
    qint64 get_trigger_marker_id() const;
    qint64 get_log_marker_id() const;

    // Moves a marker (snapping within 15 pixels to a transition of `channel`
    // when asked), limits it to the bounds and returns its sample afterwards.
    // `scale` is in pixels per sample.
    qint64 move_marker(qint64 id, qint64 sample, std::uint64_t channel, double scale, bool snap, bool notify,
                       qint64 lower_bound, qint64 upper_bound);
    qint64 move_marker_vac(qint64 id, qint64 sample, qint64 vac_id, double scale, bool snap, bool notify,
                           qint64 lower_bound, qint64 upper_bound);
    // all_markers removes every marker; an unknown id removes nothing.
    void remove_marker(qint64 id);
    // Removes every marker of a type in one locked step, then (after the lock
    // is released) notifies their ids once, when there were any. Returns them.
    std::vector<qint64> remove_markers_of_type(std::uint32_t type);

    // The log view's marker in one locked step each, so that a capture
    // thread adding or removing markers meanwhile cannot make it vanish
    // between a lookup and a change. Placing finds the log marker or creates
    // it, puts it on `sample` limited to the available samples (modified only
    // when it moves) and then notifies the move; it returns the marker's id.
    qint64 place_log_marker(qint64 sample);
    // Removes the log marker, if any, and notifies the removal; returns its
    // id, or -1 when there was none.
    qint64 remove_log_marker();

    // Replaces every record and both ids (a workspace being loaded). A record
    // keeps its id unless the id is not positive or repeats an earlier
    // record's: such a record gets the smallest id no record has. New markers
    // get ids none of them has.
    void replace_all(std::vector<marker> records, qint64 trigger_marker_id, qint64 log_marker_id);

    // Grows whenever a marker is added, moved or removed: what is laid out
    // from the markers is laid out again only when it changed. What is kept
    // of one marker's name is kept under its name stamp (marker::name_stamp),
    // which no other marker takes.
    std::uint64_t revision() const { return revision_.load(); }

private:
    marker& find_marker(qint64 id);
    const marker& find_marker(qint64 id) const;
    // `replaced`: the ids of the markers of its type the new one replaced.
    qint64 add_locked(std::uint32_t type, std::vector<qint64>& replaced);
    // Removes the records that match, giving their ids back; returns the ids.
    template <typename Match>
    std::vector<qint64> erase_locked(Match match);
    // Lookups go through an index of the records by id, rebuilt whenever
    // records are removed (removal is linear anyway).
    void reindex_locked();
    qint64 target_sample(const marker& record, qint64 sample) const;
    qint64 settle(marker& record, qint64 target, qint64 lower_bound, qint64 upper_bound);

    trs::manager* transitions_;
    vac::manager* analog_channels_;
    mutable std::mutex mutex_;
    std::vector<marker> records_;
    std::unordered_map<qint64, std::size_t> index_;
    id_pool ids_;
    qint64 trigger_marker_id_ = -1;
    qint64 log_marker_id_ = -1;
    std::atomic<std::uint64_t> revision_{0};
    // The last name stamp given.
    std::uint64_t name_stamp_ = 0;
};

} // namespace annotations

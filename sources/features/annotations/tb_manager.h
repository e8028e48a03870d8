#pragma once

#include "features/annotations/id_pool.h"
#include "features/annotations/timeblock.h"

#include <QDataStream>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace trs {
class manager;
}

namespace annotations {

class computation_pool;
class markers;

// The time blocks of a workspace. Blocks are handed out as shared pointers, so
// that a block removed on another thread stays valid for whoever still uses it.
// The blocks compute on a small worker pool they share: restarting thousands
// of them queues computations instead of starting a thread each. The pool
// starts its threads when the first computation is queued, and goes, its
// threads joined, with the last of the manager and its blocks. The list's
// lock is never held while a computation is waited for: the views read the
// list on every paint.
class tb_manager
{
public:
    struct cb_struct
    {
        std::function<void()> update_display = [] {};
    };
    // Installed by the owner before any block is added; every block takes a copy.
    cb_struct cb;

    static constexpr qint64 all_timeblocks = -1;

    tb_manager(trs::manager* transitions, markers* marker_list);
    // Stops every block's computation, all cancelled in one step.
    ~tb_manager();
    tb_manager(const tb_manager&) = delete;
    tb_manager& operator=(const tb_manager&) = delete;

    // A block between two markers on a channel, with the smallest free id. No
    // computation starts.
    qint64 add_timeblock(qint64 start_marker_id, qint64 end_marker_id, std::uint64_t channel);
    // std::runtime_error "Invalid timeblock id" for an unknown id.
    std::shared_ptr<timeblock> get_timeblock(qint64 id) const;
    // std::out_of_range "Vector out of range marker index" past the end.
    std::shared_ptr<timeblock> at(std::uint64_t index) const;
    std::size_t count() const;
    // A block as the rows under its channel are laid out from it.
    struct layout_entry
    {
        std::uint64_t channel = 0;
        timeblock::layout_keys keys;
    };
    // The layout entry of every block in list order, all read under one
    // lock of the list: a layout of thousands of blocks asks once.
    std::vector<layout_entry> layout_entries() const;

    // Moves the block's start marker (snapping when asked) and its end marker
    // after it, keeping the span within the available samples; the end
    // marker's move restarts the block. Returns the new start sample.
    qint64 move_timeblock(qint64 id, qint64 new_start, std::uint64_t channel, double scale, bool snap);
    // all_timeblocks removes every block; an unknown id removes nothing.
    void remove_timeblock(qint64 id);

    // The owner's handlers: restart, or remove, the blocks bound to a marker
    // (every block for -1), then update the display.
    void restart_using_marker(qint64 marker_id);
    void clear_timeblocks_using_marker(qint64 marker_id);
    // The blocks bound to a marker that another one replaced (a new
    // capture's trigger marker) are bound to the new one; the move of the new
    // marker restarts them.
    void rebind_marker(qint64 from, qint64 to);
    // The same for many markers removed in one step: one pass over the blocks
    // under the list's lock, then one display update.
    void clear_timeblocks_using_markers(const std::vector<qint64>& marker_ids);
    // Restarts every block that is not restarting already, then updates the
    // display when one did. Every queued and running computation is
    // cancelled in one step first, so only those already running are waited
    // for (each ends within one step of its walk), and the new ones are
    // queued under one lock. The list's lock is held only to copy the list.
    void restart_all();
    // Stops every block's computation, keeping the blocks: all are cancelled
    // in one step, then the running ones are waited for. Once it returns no
    // computation updates the display until a block restarts.
    void stop_all();
    // Cancels every queued and running computation in one step, without
    // waiting for any (a workspace that starts closing).
    void cancel_all();
    // Some block's computation is queued or running.
    bool computing() const;
    // Computations waiting for a worker (cancelled ones until a worker drops them).
    std::size_t queued_computations() const;
    // The threads the pool has started so far.
    std::size_t computation_threads() const;

    // The time-block part of the annotations stream. `load` reads the whole
    // part before it replaces the blocks; a broken part throws
    // std::runtime_error ("unknown stream", "invalid stream") and changes nothing.
    void save(QDataStream& stream) const;
    void load(QDataStream& stream);

    // Grows whenever a block is added or removed, or changes its channel,
    // its markers or its number of measures: what is laid out from the
    // blocks is laid out again only when it changed.
    std::uint64_t revision() const { return revision_->load(); }

    struct stored_timeblock
    {
        std::uint64_t channel = 0;
        qint64 start_marker_id = 0;
        qint64 end_marker_id = 0;
        qint64 id = 0;
        // Known kinds only, each once.
        std::vector<std::pair<std::uint32_t, std::uint8_t>> measures;
        // Measure records of the block that were refused: of a kind the
        // application does not compute, of a kind listed before in the same
        // block (the later record stands, as adding it would), past
        // max_stored_measures.
        std::size_t unknown_measures = 0;
        std::size_t repeated_measures = 0;
        std::size_t measures_past_limit = 0;
    };
    // A block record lists at most this many measures (one per kind an 8-bit
    // field can name); the records past it are read and refused.
    static constexpr qint64 max_stored_measures = 256;
    static std::vector<stored_timeblock> read(QDataStream& stream);
    // Blocks keep their stored ids; a block whose id is not positive or
    // repeats an earlier one gets the smallest free id. Each block with
    // measures starts one computation.
    void replace_all(const std::vector<stored_timeblock>& blocks);

private:
    std::shared_ptr<timeblock> make_locked(qint64 id, qint64 start_marker_id, qint64 end_marker_id,
                                           std::uint64_t channel);
    std::shared_ptr<timeblock> find_timeblock(qint64 id) const;
    // Moves the blocks that match out of the list, into `removed`.
    template <typename Match>
    void erase_locked(Match match, std::vector<std::shared_ptr<timeblock>>& removed);
    // Lets go of blocks taken out of the list, outside its lock: every one
    // is cancelled before any is waited for.
    static void release(std::vector<std::shared_ptr<timeblock>>& blocks);

    mutable std::mutex mutex_;
    trs::manager* transitions_;
    markers* markers_;
    std::shared_ptr<computation_pool> pool_;
    std::vector<std::shared_ptr<timeblock>> timeblocks_;
    std::unordered_map<qint64, std::shared_ptr<timeblock>> by_id_;
    id_pool ids_;
    // Shared with the blocks, which may outlive the list.
    std::shared_ptr<std::atomic<std::uint64_t>> revision_ = std::make_shared<std::atomic<std::uint64_t>>(0);
};

} // namespace annotations

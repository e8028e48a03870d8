#pragma once

#include "features/annotations/measure.h"

#include <QtGlobal>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace trs {
class manager;
}

namespace annotations {

class computation;
class computation_pool;
class markers;

// A stretch of one channel between two markers, with measures computed in one
// walk over the channel's transitions, as a computation of a pool shared by
// the blocks of a workspace. Every restart stops a running computation and
// queues a new one.
class timeblock
{
public:
    struct cb_struct
    {
        std::function<void()> update_display = [] {};
        // What the view lays out changed: the channel, a marker id or the
        // number of measures.
        std::function<void()> layout_changed = [] {};
    };

    enum state_t : std::uint32_t {
        state_not_computed = 0,
        state_computing = 1,
        state_computed = 2,
    };

    // The block keeps the pool alive as long as it may queue work on it.
    timeblock(qint64 id, qint64 start_marker_id, qint64 end_marker_id, std::uint64_t channel,
              trs::manager* transitions, markers* marker_list, cb_struct callbacks,
              std::shared_ptr<computation_pool> pool);
    // Stops the computation: a queued one is cancelled and never touches the block.
    ~timeblock();
    timeblock(const timeblock&) = delete;
    timeblock& operator=(const timeblock&) = delete;

    qint64 get_id() const { return id_; }
    std::uint64_t get_channel() const { return channel_.load(); }
    void set_channel(std::uint64_t channel)
    {
        channel_.store(channel);
        cb_.layout_changed();
    }
    // The two ids are changed together (a computation turns the block round
    // when its start marker lies after its end marker): a caller that needs
    // both reads them with get_marker_ids, in one step.
    qint64 get_start_marker_id() const;
    qint64 get_end_marker_id() const;
    std::pair<qint64, qint64> get_marker_ids() const;
    // What the rows under a channel are laid out from, read in one step:
    // both marker ids and the number of measures.
    struct layout_keys
    {
        qint64 start_marker_id = -1;
        qint64 end_marker_id = -1;
        std::size_t measures = 0;
    };
    layout_keys get_layout_keys() const;
    bool uses_marker(qint64 marker_id) const;
    // Binds the block to marker `to` wherever it was bound to `from`, both
    // ids in one step; false when it was not bound to `from`.
    bool rebind_marker(qint64 from, qint64 to);
    std::uint32_t get_state() const;
    bool is_restarting() const { return restarting_.load(); }

    // At most one measure per kind, and only kinds the application computes
    // (others are not held): a new channel for a kind replaces the old
    // measure. The block restarts unless the measure was already there.
    void add_measure(std::uint32_t kind, std::uint8_t channel);
    // add_measure for each {kind, channel} in order, with one restart at the
    // end instead of one per measure (a block read from a file).
    void add_measures(const std::vector<std::pair<std::uint32_t, std::uint8_t>>& keys);
    // Removes every measure of a kind, stopping a running computation first,
    // then updates the display. A computation so cut short starts again with
    // the measures left; a block already computed keeps its figures.
    void remove_measures(std::uint32_t kind);
    // Binds the block to another start or end marker (the caller restarts it).
    void set_start_marker_id(qint64 id);
    void set_end_marker_id(qint64 id);
    // The measures as last computed (values are final while the state is
    // computed), safe to call while the computation runs.
    std::vector<measure> get_measures() const;
    std::vector<std::pair<std::uint32_t, std::uint8_t>> get_measure_keys() const;

    // Serialised with every other restart and stop, so that two threads never
    // wait for the same computation nor queue one over a running one. A block
    // without measures queues nothing: it is computed at once (not computed
    // when a marker or its channel is missing). Throws when the computation
    // cannot be queued; the block is then left not computed, and a later
    // restart tries again.
    void restart();
    // restart() for a caller that queues the computations of many blocks at
    // once: the computation to queue on the pool, or none when the block was
    // settled at once.
    std::shared_ptr<computation> restart_deferred();
    // Ends the computation without starting a new one; once it returns the
    // computation no longer runs. A computation still queued is cancelled
    // without waiting for its turn; only one that has started is waited for.
    void stop();
    // Asks the computation to end, without waiting: a caller about to stop
    // many blocks cancels them all first, so that the workers do not start
    // the next ones while it waits for the first.
    void cancel();

private:
    // What the block holds of each measure: kind, channel and last computed
    // value. The working fields of a computation live only while it runs.
    struct held_measure
    {
        double value;
        std::uint8_t kind;
        std::uint8_t channel;
    };

    // Under the compute lock: false when the measure was there already.
    bool add_measure_locked(std::uint32_t kind, std::uint8_t channel);
    void stop_locked();
    std::shared_ptr<computation> restart_locked();
    // The span's samples in order, the marker ids swapped when the start
    // marker lies after the end one; throws for a marker that is gone.
    std::pair<qint64, qint64> ordered_span();
    // Never lets an exception out: a failed computation leaves the block not computed.
    void compute(const computation& run);
    void compute_locked(const computation& run);
    void abandon(const char* reason);
    void set_state(std::uint32_t state);

    const qint64 id_;
    std::atomic<std::uint64_t> channel_;
    trs::manager* transitions_;
    markers* markers_;
    cb_struct cb_;
    std::shared_ptr<computation_pool> pool_;

    // Serialises restarts and stops; guards run_.
    std::mutex worker_mutex_;
    // The computation last queued, until a stop has ended it.
    std::shared_ptr<computation> run_;
    std::atomic<bool> restarting_{false};
    // Held by a computation for its whole walk, and by whoever changes the
    // list of measures (after stopping the computation).
    std::mutex compute_mutex_;

    // Guards what the display and the owner's handlers read while a
    // computation runs: the marker ids, the state and the measures.
    mutable std::mutex mutex_;
    qint64 start_marker_id_;
    qint64 end_marker_id_;
    std::uint32_t state_ = state_computed;
    std::vector<held_measure> measures_;
};

} // namespace annotations

#pragma once

#include "features/annotations/measure.h"

#include <QtGlobal>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace BS {
class thread_pool_light;
}

namespace trs {
class manager;
}

namespace annotations {

class markers;

// A stretch of one channel between two markers, with measures computed in one
// walk over the channel's transitions, as a task of a worker pool shared by
// the blocks of a workspace. Every restart stops a running computation and
// queues a new one.
class timeblock
{
public:
    struct cb_struct
    {
        std::function<void()> update_display = [] {};
    };

    enum state_t : std::uint32_t {
        state_not_computed = 0,
        state_computing = 1,
        state_computed = 2,
    };

    // The block keeps the pool alive as long as it may queue tasks on it.
    timeblock(qint64 id, qint64 start_marker_id, qint64 end_marker_id, std::uint64_t channel,
              trs::manager* transitions, markers* marker_list, cb_struct callbacks,
              std::shared_ptr<BS::thread_pool_light> pool);
    // Stops the computation: a queued task is cancelled and never touches the block.
    ~timeblock();
    timeblock(const timeblock&) = delete;
    timeblock& operator=(const timeblock&) = delete;

    qint64 get_id() const { return id_; }
    std::uint64_t get_channel() const { return channel_.load(); }
    void set_channel(std::uint64_t channel) { channel_.store(channel); }
    qint64 get_start_marker_id() const { return start_marker_id_.load(); }
    qint64 get_end_marker_id() const { return end_marker_id_.load(); }
    bool uses_marker(qint64 marker_id) const;
    std::uint32_t get_state() const;
    bool is_restarting() const { return restarting_.load(); }

    // At most one measure per kind: a new channel for a kind replaces the old
    // measure. The block restarts unless the measure was already there.
    void add_measure(std::uint32_t kind, std::uint8_t channel);
    // add_measure for each {kind, channel} in order, with one restart at the
    // end instead of one per measure (a block read from a file).
    void add_measures(const std::vector<std::pair<std::uint32_t, std::uint8_t>>& keys);
    // Removes every measure of a kind, stopping a running computation first,
    // then updates the display. No computation starts.
    void remove_measures(std::uint32_t kind);
    // Binds the block to another start or end marker (the caller restarts it).
    void set_start_marker_id(qint64 id) { start_marker_id_.store(id); }
    void set_end_marker_id(qint64 id) { end_marker_id_.store(id); }
    // The measures as last computed (values are final while the state is
    // computed), safe to call while the computation runs.
    std::vector<measure> get_measures() const;
    std::vector<std::pair<std::uint32_t, std::uint8_t>> get_measure_keys() const;

    // Serialised with every other restart and stop, so that two threads never
    // wait for the same computation nor queue one over a running one. A block
    // without measures queues nothing: it is computed at once (not computed
    // when a marker or its channel is missing).
    void restart();
    // Ends the computation without starting a new one; once it returns the
    // computation no longer runs. A task still queued is cancelled without
    // waiting for its turn; only a task that has started is waited for.
    void stop();

private:
    // One queued computation, shared by the block and its task: the task
    // runs the computation only when it was not cancelled before it started.
    struct run_state
    {
        std::mutex mutex;
        std::condition_variable finished_changed;
        bool cancelled = false;
        bool started = false;
        bool finished = false;
    };

    // Under the compute lock: false when the measure was there already.
    bool add_measure_locked(std::uint32_t kind, std::uint8_t channel);
    void stop_locked();
    // The span's samples in order, the marker ids swapped when the start
    // marker lies after the end one; throws for a marker that is gone.
    std::pair<qint64, qint64> ordered_span();
    // Never lets an exception out: a failed computation leaves the block not computed.
    void compute();
    void compute_locked();
    void abandon(const char* reason);
    void set_state(std::uint32_t state);
    bool keep_going() const { return running_.load(); }

    std::atomic<std::uint64_t> channel_;
    std::atomic<qint64> start_marker_id_;
    std::atomic<qint64> end_marker_id_;
    const qint64 id_;
    std::mutex compute_mutex_;
    cb_struct cb_;
    std::vector<std::unique_ptr<measure>> measures_;
    trs::manager* transitions_;
    markers* markers_;
    std::atomic<bool> restarting_{false};
    std::mutex worker_mutex_;
    std::shared_ptr<BS::thread_pool_light> pool_;
    // The computation last queued, until a stop has ended it.
    std::shared_ptr<run_state> run_;
    std::atomic<bool> running_{false};
    std::uint32_t state_ = state_computed;
    mutable std::mutex state_mutex_;
    // What the display reads: kind, channel and last computed value of each measure.
    mutable std::mutex results_mutex_;
    std::vector<measure> results_;
};

} // namespace annotations

#pragma once

#include "features/trs/store.h"
#include "features/trs/tr.h"

#include <cstdint>
#include <shared_mutex>

namespace trs {

// Cursor over the coded slices of one store: steps from transition to
// transition both ways, seeks a sample by binary search and, for drawing,
// answers a run of transitions closer than 3 / resolution samples as one
// transition of level 2. The store may grow (or be replaced) between steps;
// a step holds the store's iteration lock, so the store is never emptied or
// replaced under it, while appends go on between its decodes.
//
// Every user calls reset before the first step. An iterator belongs to one thread.
//
// Inside an iterator_batch the steps read the store as it was when the batch
// began and take no lock, except to look up a chunk not met in the batch yet.
class iterator
{
public:
    explicit iterator(const store* channel);

    // Pending seek to start_sample; resolution in display units per sample;
    // a merge run does not grow past a positive stop_sample.
    void reset(std::int64_t start_sample, double resolution, std::int64_t stop_sample);

    tr current() const;
    tr get_end_state() const;
    // With a pending seek: the first transition at or after the start sample;
    // otherwise the following one. On the last transition it answers that one
    // again with last set.
    tr next()
    {
        // Inside a batch, a step to the following transition at full
        // resolution needs none of the general step's checks.
        if (batch_ && !seek_pending_ && !run_open_ && merge_distance_ == 0 && index_ < size_ - 1) {
            step_to_next();
            return answer();
        }
        return next_in_general();
    }
    // With a pending seek: the last transition at or before the start sample
    // (the first one when none is); otherwise the preceding one. On the first
    // transition it answers that one again with first set.
    tr previous();
    // Whether a transition follows the one the next `next` would answer from.
    // A pending seek stays pending, so `while (has_next()) next();` right after
    // a reset starts with the first transition at or after the start sample.
    bool has_next();

    bool is_first() const;
    bool is_last() const;
    std::int64_t index() const { return index_; }
    std::uint64_t size() const;
    bool is_empty() const { return store_->is_empty(); }

private:
    struct position
    {
        std::int64_t index;
        std::uint8_t level;
        std::int64_t sample;
    };

    friend class iterator_batch;

    // Everything below runs with the store's iteration lock held; the data
    // mutex is taken for each decode only (or held by the caller, or not
    // needed inside a batch).
    void refresh_size();
    // A chunk by its place in the store's list, whose reading needs the data
    // mutex; inside a batch, one of the last two met or chunk_met's look-up.
    const chunk* chunk_at(std::int64_t chunk_index) const;
    const chunk* chunk_met(std::int64_t chunk_index) const;
    // The first half of next and previous, with the data mutex held (or a
    // batch): a plain step, taken at once (true) unless a seek or a merged
    // run needs the iteration lock.
    bool step_forward_at_once(tr& answered);
    tr next_in_general();
    // The general step's lock: the iteration lock, unless a batch holds it.
    std::shared_lock<std::shared_mutex> lock_for_step() const;
    // Reads the store's size; false when it is empty. A cursor beyond the end
    // of a store refilled with less data goes to its last transition.
    bool settle_in_store();
    bool step_backward_at_once(tr& answered);
    void begin_batch();
    void end_batch() { batch_ = false; }
    std::uint8_t slice(std::int64_t index) const;
    std::int64_t sequence_start(std::int64_t index) const;
    std::int64_t first_slice_of(std::int64_t index) const;
    position decode(std::int64_t index) const;
    position decode_from(std::int64_t first, std::int64_t chunk_index, const chunk* piece,
                         std::uint32_t offset) const;
    void step_to_next();
    position locate(std::int64_t index) const;
    position cursor() const { return position{index_, level_, sample_}; }
    void set(const position& at);
    void read_at(std::int64_t index) { set(locate(index)); }
    void next_transition() { read_at(index_ + 1); }
    void previous_transition();
    void binary_search(std::int64_t target, std::int64_t low, std::int64_t high);
    void gallop_search(std::int64_t target, std::int64_t low, std::int64_t high, std::int64_t hint);
    void seek_forward();
    void peek_forward();
    void peek_backward();
    tr continue_run_forward();
    tr continue_run_backward();
    bool exceeds_run(std::int64_t distance) const;
    tr answer() const { return tr{level_, sample_, index_ == 0, index_ >= size_ - 1}; }

    const store* store_;
    std::int64_t index_ = 0;
    std::uint8_t level_ = level_none;
    std::int64_t sample_ = 0;
    bool run_open_ = false;
    std::int64_t merge_distance_ = 3;
    std::int64_t stop_sample_ = 0;
    std::int64_t seek_sample_ = 0;
    bool seek_pending_ = false;
    std::int64_t size_ = 0;
    bool data_held_ = false;
    // Inside a batch: the store's size and last sample when it began, and
    // the chunks met since (slice index / chunk_bytes, and the chunk).
    bool batch_ = false;
    std::int64_t batch_size_ = 0;
    std::int64_t batch_last_sample_ = 0;
    mutable std::int64_t seen_index_[2] = {-1, -1};
    mutable const chunk* seen_chunk_[2] = {nullptr, nullptr};

    class holding_data;
};

} // namespace trs

#include "features/trs/iterator.h"

#include <algorithm>
#include <limits>
#include <mutex>
#include <optional>
#include <shared_mutex>

namespace trs {

namespace {

std::int64_t merge_distance_for(double resolution)
{
    const double distance = 3.0 / resolution;
    if (!(distance >= 0.0))
        return 0;
    // Far beyond any capture; keeps the sums below clear of overflow.
    constexpr double widest = 1e15;
    return static_cast<std::int64_t>(std::min(distance, widest));
}

} // namespace

iterator::iterator(const store* channel) : store_(channel) {}

void iterator::reset(std::int64_t start_sample, double resolution, std::int64_t stop_sample)
{
    index_ = 0;
    level_ = level_none;
    sample_ = 0;
    merge_distance_ = merge_distance_for(resolution);
    stop_sample_ = stop_sample;
    seek_sample_ = start_sample;
    run_open_ = false;
    seek_pending_ = true;
}

// A batch holds the store still: a chunk's address does not change, but the
// list may grow (and move) with appends, so it is read under the data mutex,
// once per chunk met. Two are kept: a transition's slices may straddle two
// chunks.
const chunk* iterator::chunk_met(std::int64_t wanted) const
{
    if (seen_index_[1] != wanted) {
        const chunk* found = nullptr;
        {
            std::lock_guard<std::mutex> data(store_->mutex_);
            found = store_->chunks_[static_cast<std::size_t>(wanted)];
        }
        seen_index_[1] = wanted;
        seen_chunk_[1] = found;
    }
    std::swap(seen_index_[0], seen_index_[1]);
    std::swap(seen_chunk_[0], seen_chunk_[1]);
    return seen_chunk_[0];
}

inline const chunk* iterator::chunk_at(std::int64_t chunk_index) const
{
    if (!batch_)
        return store_->chunks_[static_cast<std::size_t>(chunk_index)];
    if (seen_index_[0] == chunk_index)
        return seen_chunk_[0];
    return chunk_met(chunk_index);
}

inline std::uint8_t iterator::slice(std::int64_t index) const
{
    const std::int64_t chunk_index = index / chunk_bytes;
    return chunk_at(chunk_index)->bytes[static_cast<std::size_t>(index - chunk_index * chunk_bytes)];
}

std::int64_t iterator::sequence_start(std::int64_t index) const
{
    while (index > 0 && (slice(index - 1) & 1) != 0)
        --index;
    return index;
}

void iterator::refresh_size()
{
    if (batch_) {
        size_ = batch_size_;
        return;
    }
    std::lock_guard<std::mutex> data(store_->mutex_);
    size_ = store_->size_;
}

// A short step holds the data mutex throughout; a long one (a seek or a merge
// run) holds the iteration lock and takes the data mutex for each decode, so
// that appends are not held up for the whole step.
std::int64_t iterator::first_slice_of(std::int64_t index) const
{
    if (data_held_ || batch_)
        return sequence_start(index);
    std::lock_guard<std::mutex> data(store_->mutex_);
    return sequence_start(index);
}

iterator::position iterator::locate(std::int64_t index) const
{
    if (data_held_ || batch_)
        return decode(index);
    std::lock_guard<std::mutex> data(store_->mutex_);
    return decode(index);
}

// Holds the data mutex, marked as held, for the lifetime of the guard;
// inside a batch, which holds the store still, it takes nothing.
class iterator::holding_data
{
public:
    explicit holding_data(iterator& owner) : owner_(owner), lock_(owner.store_->mutex_, std::defer_lock)
    {
        if (!owner_.batch_) {
            lock_.lock();
            owner_.data_held_ = true;
        }
    }
    ~holding_data() { owner_.data_held_ = false; }
    holding_data(const holding_data&) = delete;
    holding_data& operator=(const holding_data&) = delete;

private:
    iterator& owner_;
    std::unique_lock<std::mutex> lock_;
};

// Slices below size_ never change while the iteration lock is held.
iterator::position iterator::decode(std::int64_t index) const
{
    const std::int64_t first = sequence_start(index);
    const std::int64_t chunk_index = first / chunk_bytes;
    return decode_from(first, chunk_index, chunk_at(chunk_index),
                       static_cast<std::uint32_t>(first - chunk_index * chunk_bytes));
}

// Decodes the sequence whose first slice is `first`, at `offset` in `piece`.
inline iterator::position iterator::decode_from(std::int64_t first, std::int64_t chunk_index, const chunk* piece,
                                                std::uint32_t offset) const
{
    const std::uint64_t chunk_start = piece->start_sample;
    std::uint64_t value = 0;
    unsigned shift = 0;
    std::int64_t i = first;
    for (;;) {
        const std::uint8_t byte = piece->bytes[offset];
        if (shift < 64)
            value |= static_cast<std::uint64_t>(byte >> 2) << shift;
        // A sequence cut short by the end of the data ends on the last slice.
        if ((byte & 1) == 0 || i + 1 >= size_)
            return position{i, static_cast<std::uint8_t>((byte >> 1) & 1),
                            static_cast<std::int64_t>(chunk_start + value)};
        ++i;
        shift += 6;
        if (++offset == chunk_bytes) {
            piece = chunk_at(++chunk_index);
            offset = 0;
        }
    }
}

// As next_transition, with the data mutex held (or a batch). The cursor
// stands on the last slice of a transition, so the next one begins right
// after it, and its chunk is most often the same: no search for the
// sequence's start, one chunk look-up. After a refill under the cursor it
// may stand inside a sequence; that one is found the general way.
void iterator::step_to_next()
{
    std::int64_t chunk_index = index_ / chunk_bytes;
    const chunk* piece = chunk_at(chunk_index);
    auto offset = static_cast<std::uint32_t>(index_ - chunk_index * chunk_bytes);
    if ((piece->bytes[offset] & 1) != 0) {
        set(decode(index_ + 1));
        return;
    }
    if (++offset == chunk_bytes) {
        piece = chunk_at(++chunk_index);
        offset = 0;
    }
    set(decode_from(index_ + 1, chunk_index, piece, offset));
}

void iterator::set(const position& at)
{
    index_ = at.index;
    level_ = at.level;
    sample_ = at.sample;
}

// Stepping back from the first transition stays on it.
void iterator::previous_transition()
{
    const std::int64_t first = first_slice_of(index_);
    if (first > 0)
        read_at(first - 1);
}

// Ends on the transition with the largest sample not above the target, or on
// the transition at `low` when all lie above it. `high` itself is never probed.
void iterator::binary_search(std::int64_t target, std::int64_t low, std::int64_t high)
{
    // One search holds the data mutex for its few dozen decodes.
    std::optional<holding_data> data;
    if (!data_held_)
        data.emplace(*this);
    std::int64_t middle = (low + high) / 2;
    bool on_low = false;
    while (high - low > 1) {
        read_at(middle);
        if (sample_ > target) {
            high = middle;
            on_low = false;
        } else {
            low = middle;
            on_low = true;
        }
        middle = (low + high) / 2;
    }
    if (!on_low)
        read_at(middle);
}

// As binary_search, for a target expected close to `low`: probes low + 1, + 2,
// + 4 ... until one lies beyond the target, then searches that bracket. With a
// hint (the distance the previous step of a run went), the first probe is at
// low + hint and the search gallops from there, forwards or backwards. A merge
// run over data of even density thus decodes a few slices near where its
// next step lands, however many transitions the store holds.
void iterator::gallop_search(std::int64_t target, std::int64_t low, std::int64_t high, std::int64_t hint)
{
    std::optional<holding_data> data;
    if (!data_held_)
        data.emplace(*this);
    if (hint > 1 && low + hint < high) {
        const std::int64_t guess = low + hint;
        read_at(guess);
        if (sample_ > target) {
            // Beyond the target: step back until a probe is not.
            std::int64_t bound = guess;
            for (std::int64_t step = 1; guess - step > low; step *= 2) {
                read_at(guess - step);
                if (sample_ <= target) {
                    low = guess - step;
                    break;
                }
                bound = guess - step;
            }
            binary_search(target, low, bound);
            return;
        }
        low = guess;
    }
    std::int64_t step = 1;
    std::int64_t bound = high;
    while (low + step < high) {
        read_at(low + step);
        if (sample_ > target) {
            bound = low + step;
            break;
        }
        low = low + step;
        step *= 2;
    }
    binary_search(target, low, bound);
}

void iterator::seek_forward()
{
    binary_search(seek_sample_, 0, size_);
    if (sample_ < seek_sample_ && index_ < size_ - 1)
        next_transition();
}

bool iterator::exceeds_run(std::int64_t distance) const
{
    return static_cast<double>(distance) > 1.5 * static_cast<double>(merge_distance_);
}

void iterator::peek_forward()
{
    if (merge_distance_ > 0 && index_ < size_ - 1) {
        const position following = locate(index_ + 1);
        if (following.sample - sample_ < merge_distance_) {
            run_open_ = true;
            level_ = level_merged;
        }
    }
}

void iterator::peek_backward()
{
    if (merge_distance_ > 0 && index_ > 0) {
        const std::int64_t first = first_slice_of(index_);
        if (first > 0) {
            const position preceding = locate(first - 1);
            if (sample_ - preceding.sample < merge_distance_) {
                run_open_ = true;
                level_ = level_merged;
            }
        }
    }
}

inline bool iterator::step_forward_at_once(tr& answered)
{
    size_ = batch_ ? batch_size_ : store_->size_;
    if (size_ == 0) {
        answered = tr{level_none, 0, true, true};
        return true;
    }
    if (seek_pending_)
        return false;
    // The store was emptied and refilled with less data since the last step.
    if (index_ >= size_)
        read_at(size_ - 1);
    if (index_ >= size_ - 1) {
        answered = tr{level_, sample_, index_ == 0, true};
        return true;
    }
    if (run_open_)
        return false;
    step_to_next();
    peek_forward();
    answered = answer();
    return true;
}

std::shared_lock<std::shared_mutex> iterator::lock_for_step() const
{
    // A batch holds the iteration lock already.
    std::shared_lock<std::shared_mutex> lock(store_->iteration_mutex_, std::defer_lock);
    if (!batch_)
        lock.lock();
    return lock;
}

bool iterator::settle_in_store()
{
    refresh_size();
    if (size_ == 0)
        return false;
    // The store was emptied and refilled with less data since the last step.
    if (!seek_pending_ && index_ >= size_)
        read_at(size_ - 1);
    return true;
}

tr iterator::next_in_general()
{
    tr answered;
    {
        holding_data data(*this);
        if (step_forward_at_once(answered))
            return answered;
    }

    const std::shared_lock<std::shared_mutex> step = lock_for_step();
    if (!settle_in_store())
        return tr{level_none, 0, true, true};
    if (run_open_ && !seek_pending_)
        return continue_run_forward();
    seek_pending_ = false;
    seek_forward();
    peek_forward();
    return answer();
}

// The cursor stands on the run's first transition, already answered with level 2.
tr iterator::continue_run_forward()
{
    position end = cursor();
    std::int64_t last_step = 0;
    while (index_ < size_ - 1) {
        // A loaded block may hold samples up to the largest int64: the
        // run's reach stops there.
        const std::int64_t reach = sample_ > std::numeric_limits<std::int64_t>::max() - merge_distance_
                                       ? std::numeric_limits<std::int64_t>::max()
                                       : sample_ + merge_distance_;
        const std::int64_t from = index_;
        gallop_search(reach, index_, size_ - 1, last_step);
        last_step = index_ - from;
        if (exceeds_run(sample_ - end.sample)) {
            // The gap is too wide to belong to the run: answer the transition
            // before its end; the following `next` answers the end itself.
            read_at(end.index);
            previous_transition();
            run_open_ = false;
            return answer();
        }
        if (sample_ == end.sample && index_ < size_ - 1) {
            end = cursor();
            next_transition();
            continue;
        }
        if (stop_sample_ > 0 && sample_ > stop_sample_) {
            // The run reaches up to the stop sample, not past it. Without this
            // the transitions between the last jump and the stop would be
            // answered one by one, while the data goes on beyond the stop.
            binary_search(stop_sample_, end.index, index_);
            if (sample_ > end.sample)
                end = cursor();
            break;
        }
        end = cursor();
    }
    read_at(end.index);
    run_open_ = false;
    return answer();
}

inline bool iterator::step_backward_at_once(tr& answered)
{
    size_ = batch_ ? batch_size_ : store_->size_;
    if (size_ == 0) {
        answered = tr{level_none, 0, true, true};
        return true;
    }
    if (seek_pending_)
        return false;
    if (index_ >= size_)
        read_at(size_ - 1);
    if (index_ == 0) {
        answered = tr{level_, sample_, true, index_ >= size_ - 1};
        return true;
    }
    if (run_open_)
        return false;
    previous_transition();
    peek_backward();
    answered = answer();
    return true;
}

tr iterator::previous()
{
    tr answered;
    {
        holding_data data(*this);
        if (step_backward_at_once(answered))
            return answered;
    }

    const std::shared_lock<std::shared_mutex> step = lock_for_step();
    if (!settle_in_store())
        return tr{level_none, 0, true, true};
    if (run_open_ && !seek_pending_)
        return continue_run_backward();
    seek_pending_ = false;
    binary_search(seek_sample_, 0, size_);
    if (sample_ > seek_sample_ && index_ != 0)
        previous_transition();
    peek_backward();
    return answer();
}

tr iterator::continue_run_backward()
{
    position end = cursor();
    while (index_ > 0) {
        binary_search(sample_ - merge_distance_, 0, index_);
        if (exceeds_run(end.sample - sample_)) {
            run_open_ = false;
            next_transition();
            return answer();
        }
        if (sample_ == end.sample && index_ > 0) {
            end = cursor();
            previous_transition();
            continue;
        }
        if (stop_sample_ > 0 && sample_ > stop_sample_)
            break;
        end = cursor();
    }
    read_at(end.index);
    run_open_ = false;
    return answer();
}

bool iterator::has_next()
{
    {
        std::unique_lock<std::mutex> data(store_->mutex_, std::defer_lock);
        if (!batch_)
            data.lock();
        size_ = batch_ ? batch_size_ : store_->size_;
        const std::int64_t last_sample = batch_ ? batch_last_sample_ : store_->last_sample_;
        if (last_sample < 1 || size_ == 0)
            return false;
        if (!seek_pending_)
            return index_ < size_ - 1;
    }
    // Look where the seek lands without taking it, so that the following
    // `next` still answers that transition.
    std::shared_lock<std::shared_mutex> step(store_->iteration_mutex_, std::defer_lock);
    if (!batch_)
        step.lock();
    refresh_size();
    if (size_ == 0)
        return false;
    const position saved = cursor();
    seek_forward();
    const bool more = index_ < size_ - 1;
    set(saved);
    return more;
}

void iterator::begin_batch()
{
    std::lock_guard<std::mutex> data(store_->mutex_);
    batch_size_ = store_->size_;
    batch_last_sample_ = store_->last_sample_;
    size_ = batch_size_;
    seen_index_[0] = -1;
    seen_index_[1] = -1;
    batch_ = true;
}

tr iterator::current() const
{
    return tr{level_, sample_, index_ == 0, index_ >= static_cast<std::int64_t>(size()) - 1};
}

tr iterator::get_end_state() const
{
    return store_->get_end_state();
}

bool iterator::is_first() const
{
    return index_ == 0;
}

bool iterator::is_last() const
{
    return index_ >= static_cast<std::int64_t>(size()) - 1;
}

std::uint64_t iterator::size() const
{
    if (batch_)
        return static_cast<std::uint64_t>(batch_size_);
    std::lock_guard<std::mutex> lock(store_->mutex_);
    return static_cast<std::uint64_t>(store_->size_);
}

} // namespace trs

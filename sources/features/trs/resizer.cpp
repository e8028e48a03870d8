#include "features/trs/resizer.h"

#include "features/trs/store.h"
#include "vel_cpp/utils/thread_pool_light.h"
#include "vel_cpp/utils/vel_assert.h"

#include <algorithm>
#include <future>
#include <mutex>
#include <shared_mutex>
#include <thread>

namespace trs {

// Rewrites one store over its own chunks. A reader decodes the old transitions
// while a writer codes the new ones exactly as `store::add` and
// `store::set_end` would on a fresh store, so the result is byte for byte the
// same as building it aside. The new coding can run ahead of the old one (a
// chunk may open at another transition, and an offset from an earlier chunk
// start takes more slices), so before a slice is overwritten the reader
// decodes past it, keeping what it decoded early in a queue.
//
// Runs with the store's iteration lock and data mutex held.
class resizer::in_place
{
public:
    explicit in_place(store& channel) : store_(channel), old_size_(channel.size_) {}

    void run(std::int64_t n, bool rescaled);

private:
    struct decoded
    {
        std::int64_t sample;
        std::uint8_t level;
        bool last;
    };

    // Where the writer stands: out_ after every slice, whole_ after every
    // whole add or set_end (what a failure leaves in the store).
    struct output
    {
        std::size_t chunk = 0;
        std::uint32_t used = 0;
        std::uint64_t chunk_start = 0;
        std::int64_t last_sample = 0;
        std::uint8_t level = 0;
        bool empty = true;
    };

    void cut(std::int64_t n);

    decoded take();
    const decoded& peek();
    decoded read_one();
    void read_past(std::int64_t index);
    std::uint64_t old_start(std::size_t chunk_index) const
    {
        return chunk_index == reopened_ ? reopened_old_start_ : store_.chunks_[chunk_index]->start_sample;
    }

    void add(std::uint64_t sample, int level);
    void set_end(std::int64_t sample, std::uint8_t level);
    void write_slice(std::uint64_t sample, std::uint8_t slice);
    void open_chunk(std::uint64_t start_sample);
    void finish(const output& written, bool rescaled);

    store& store_;
    const std::int64_t old_size_;

    std::int64_t read_ = 0; // first old slice not decoded yet
    std::vector<decoded> queue_;
    std::size_t head_ = 0;
    // The chunk the writer opened last, with its old start: the only reopened
    // chunk in which old transitions may still wait to be decoded.
    std::size_t reopened_ = 0;
    std::uint64_t reopened_old_start_ = 0;

    output out_;
    output whole_;
};

void resizer::in_place::run(std::int64_t n, bool rescaled)
{
    // What the usual run needs is taken before anything changes.
    queue_.reserve(32);
    store_.prepare_chunk();

    // The new coding starts over in chunk 0 at sample 0, as on a fresh store.
    reopened_old_start_ = store_.chunks_[0]->start_sample;
    store_.chunks_[0]->start_sample = 0;
    try {
        cut(n);
    } catch (...) {
        // Out of memory on the way: the store keeps what was rewritten whole.
        finish(whole_, rescaled);
        throw;
    }
    finish(out_, rescaled);
}

// The channel's transitions up to the new count n: a transition at or past n
// is written at n, those at the old last sample are dropped, and the channel
// ends at n.
void resizer::in_place::cut(std::int64_t n)
{
    const std::int64_t old_last = store_.last_sample_;
    if (store_.empty_.load()) {
        // Nothing captured: a constant low channel of the new length.
        set_end(n, 0);
        return;
    }

    // A reader starting at sample 0 stands on the last transition at 0.
    decoded t = take();
    while (!t.last && peek().sample <= 0)
        t = take();

    // The first transition is the channel's initial level: written as the
    // bare level byte, so that it stays one slice.
    bool first = true;
    bool written_at_cut = false;
    std::int64_t s = 0;
    while (!t.last) {
        s = std::min(t.sample, n);
        if (s != old_last) {
            if (first)
                set_end(s, t.level);
            else
                add(static_cast<std::uint64_t>(s), t.level);
            if (s >= n)
                written_at_cut = true;
        }
        first = false;
        if (s >= n)
            break;
        t = take();
    }

    s = std::min(t.sample, n);
    const auto inverse = static_cast<std::uint8_t>((t.level & 1) ^ 1);
    if (s == 0) {
        // A channel that never changed (every transition at 0): its level,
        // then an end mark at the new count.
        if (!out_.empty)
            add(0, t.level);
        add(static_cast<std::uint64_t>(n), inverse);
    } else if (s != old_last) {
        // A transition cut at the new count was written by the loop already.
        if (!written_at_cut)
            add(static_cast<std::uint64_t>(s), t.level);
        set_end(n, inverse);
    } else {
        // The channel ended on an end mark: it moves to the new count.
        add(static_cast<std::uint64_t>(n), t.level);
    }
}

resizer::in_place::decoded resizer::in_place::take()
{
    if (head_ == queue_.size())
        return read_one();
    const decoded taken = queue_[head_++];
    if (head_ == queue_.size()) {
        queue_.clear();
        head_ = 0;
    }
    return taken;
}

const resizer::in_place::decoded& resizer::in_place::peek()
{
    if (head_ == queue_.size())
        queue_.push_back(read_one());
    return queue_[head_];
}

// Decodes the old transition starting at read_, as the iterator does.
resizer::in_place::decoded resizer::in_place::read_one()
{
    std::int64_t i = read_;
    const std::uint64_t start = old_start(static_cast<std::size_t>(i / chunk_bytes));
    std::uint64_t value = 0;
    unsigned shift = 0;
    for (;;) {
        const std::uint8_t byte =
            store_.chunks_[static_cast<std::size_t>(i / chunk_bytes)]->bytes[i % chunk_bytes];
        if (shift < 64)
            value |= static_cast<std::uint64_t>(byte >> 2) << shift;
        if ((byte & 1) == 0 || i + 1 >= old_size_) {
            read_ = i + 1;
            return decoded{static_cast<std::int64_t>(start + value),
                           static_cast<std::uint8_t>((byte >> 1) & 1), read_ >= old_size_};
        }
        ++i;
        shift += 6;
    }
}

void resizer::in_place::read_past(std::int64_t index)
{
    while (read_ <= index && read_ < old_size_)
        queue_.push_back(read_one());
}

// The writer: `store::add`, `store::set_end` and the store's slice writing,
// over the store's own chunks.
void resizer::in_place::add(std::uint64_t sample, int level)
{
    if (out_.used == chunk_bytes)
        open_chunk(sample);
    VEL_ASSERT(sample >= out_.chunk_start);
    const auto level_bit = static_cast<std::uint8_t>((level & 1) << 1);
    if (out_.empty) {
        write_slice(sample, static_cast<std::uint8_t>(level_bit ^ 2));
        out_.empty = false;
    }
    std::uint64_t offset = sample - out_.chunk_start;
    while (offset > 63) {
        write_slice(sample, static_cast<std::uint8_t>(((offset & 63) << 2) | level_bit | 1));
        offset >>= 6;
    }
    write_slice(sample, static_cast<std::uint8_t>((offset << 2) | level_bit));
    out_.last_sample = static_cast<std::int64_t>(sample);
    out_.level = static_cast<std::uint8_t>(level & 1);
    whole_ = out_;
}

void resizer::in_place::set_end(std::int64_t sample, std::uint8_t level)
{
    out_.last_sample = sample;
    out_.level = level;
    if (out_.empty) {
        write_slice(static_cast<std::uint64_t>(sample), static_cast<std::uint8_t>((level & 1) << 1));
        out_.empty = false;
    }
    whole_ = out_;
}

void resizer::in_place::write_slice(std::uint64_t sample, std::uint8_t slice)
{
    if (out_.used == chunk_bytes)
        open_chunk(sample);
    read_past(static_cast<std::int64_t>(out_.chunk * chunk_bytes + out_.used));
    store_.chunks_[out_.chunk]->bytes[out_.used++] = slice;
}

void resizer::in_place::open_chunk(std::uint64_t start_sample)
{
    const std::size_t next = out_.chunk + 1;
    if (next < store_.chunks_.size()) {
        // Every old transition that starts before this chunk is decoded
        // first, so the start of the chunk before is no longer needed.
        read_past(static_cast<std::int64_t>(next * chunk_bytes));
        reopened_ = next;
        reopened_old_start_ = store_.chunks_[next]->start_sample;
        store_.chunks_[next]->start_sample = start_sample;
    } else {
        store_.prepare_chunk();
        store_.chunks_.push_back(store_.slabs_.make(start_sample, store_.chunks_.size()));
    }
    store_.chunks_[out_.chunk]->used = chunk_bytes;
    out_.chunk = next;
    out_.used = 0;
    out_.chunk_start = start_sample;
}

void resizer::in_place::finish(const output& written, bool rescaled)
{
    store_.chunks_[written.chunk]->used = written.used;
    store_.chunks_.resize(written.chunk + 1);
    store_.slabs_.keep_first(store_.chunks_.size());
    store_.newest_ = store_.chunks_.back();
    store_.newest_start_ = written.chunk_start;
    store_.size_ = static_cast<std::int64_t>(written.chunk * chunk_bytes + written.used);
    store_.last_sample_ = written.last_sample;
    store_.level_ = written.level;
    store_.empty_.store(written.empty);
    store_.rescaled_.store(rescaled);
}

resizer::resizer(std::vector<channel_store_t> channels) : channels_(std::move(channels)) {}

void resizer::resize(std::int64_t new_samples_count, bool rescaled)
{
    const std::int64_t new_n_samples = new_samples_count;
    VEL_ASSERT(new_n_samples >= 0);
    if (channels_.empty())
        return;

    const unsigned cores = std::clamp(std::thread::hardware_concurrency(), 1u, most_threads);
    const auto threads = static_cast<unsigned>(std::min<std::size_t>(cores, channels_.size()));
    std::vector<std::future<void>> done;
    done.reserve(channels_.size());
    {
        BS::thread_pool_light pool(threads);
        for (const channel_store_t& channel : channels_) {
            done.push_back(pool.submit([channel, new_n_samples, rescaled] {
                std::lock_guard<std::mutex> lock(*channel.mutex);
                resize_channel(*channel.transitions, new_n_samples, rescaled);
            }));
        }
        // The pool waits for every channel and joins its threads here.
    }
    for (std::future<void>& channel : done)
        channel.get();
}

void resizer::resize_channel(store& channel, std::int64_t new_samples_count, bool rescaled)
{
    std::unique_lock<std::shared_mutex> replacing(channel.iteration_mutex_);
    std::lock_guard<std::mutex> lock(channel.mutex_);
    // A save under way must not go on over the chunks rewritten here.
    ++channel.generation_;
    in_place(channel).run(new_samples_count, rescaled);
}

} // namespace trs

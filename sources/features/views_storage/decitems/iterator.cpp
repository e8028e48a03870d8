/*
 * Moves a (chunk, item) position through one store. A seek searches the chunks, then the items of
 * the chunk found, and lands slightly early at worst; skip_forward() then walks on to an item that
 * is wide enough. The public calls that touch the position take the lock, while the private
 * helpers expect it to be held already.
 */
#include "features/views_storage/decitems/iterator.h"

#include "features/views_storage/decitems/items_store.h"

namespace decitems {

iterator::iterator(items_store* store, std::mutex* mutex) : store_(store), mutex_(mutex) {}

void iterator::seek(qint64 sample, qint64 min_width)
{
    std::lock_guard<std::mutex> lock(*mutex_);
    // Kept for later next() calls, which skip by the same width until another seek.
    min_width_ = min_width;
    locate(sample);
    skip_forward(-1);
}

void iterator::next(qint64 limit_sample)
{
    std::lock_guard<std::mutex> lock(*mutex_);
    // On the last item the position stays put, so a loop has to end on has_next() and not on
    // current() turning empty.
    if (store_->has_next(chunk_idx_, item_idx_)) {
        step_forward();
        skip_forward(limit_sample);
    }
}

bool iterator::has_next() const
{
    std::lock_guard<std::mutex> lock(*mutex_);
    return store_->has_next(chunk_idx_, item_idx_);
}

std::optional<script::dec_item> iterator::current() const
{
    std::lock_guard<std::mutex> lock(*mutex_);
    if (!store_->contains(chunk_idx_, item_idx_)) {
        return std::nullopt;
    }
    script::dec_item result;
    store_->chunk_at(chunk_idx_).read(item_idx_, result);
    // Chunks keep no channel; it is known only to the store.
    result.channel = static_cast<qint32>(store_->channel());
    return result;
}

script::id iterator::source_id() const
{
    return store_->source_id();
}

qint64 iterator::channel() const
{
    return store_->channel();
}

namespace {

// A binary search over count entries by their ends (end_of(i)). It never
// tests the upper end of its range, so it may stop one entry early; the walk
// forward goes on from there.
template <typename EndOf>
std::size_t rough_position(std::size_t count, qint64 sample, EndOf end_of)
{
    // Signed, so that a count of 0 gives hi = -1 and index 0 instead of wrapping. For ends 10, 20,
    // 30, 40 and sample 25 the index goes 1, 2, 1: the result is 1, one before the entry ending at
    // 30.
    qint64 hi = static_cast<qint64>(count) - 1;
    qint64 index = hi / 2;
    if (hi > 1) {
        qint64 lo = 0;
        qint64 d = 0;
        do {
            if (end_of(static_cast<std::size_t>(index)) > sample) {
                hi = index;
            } else {
                lo = index;
            }
            d = hi - lo;
            index = (lo + hi) / 2;
        } while (d > 1);
    }
    return static_cast<std::size_t>(index);
}

} // namespace

// Searches over the chunks' largest ends, then over the items' ends.
void iterator::locate(qint64 sample)
{
    chunk_idx_ = rough_position(store_->chunk_count(), sample,
                                [this](std::size_t i) { return store_->chunk_at(i).max_end(); });

    const chunk& found = store_->chunk_at(chunk_idx_);
    // Only a new or cleared store has an empty chunk; there is nothing to search, so the position
    // becomes (0, 0).
    if (found.empty()) {
        item_idx_ = 0;
        return;
    }
    item_idx_ = rough_position(found.size(), sample, [&found](std::size_t i) { return found.span(i).end; });
}

void iterator::skip_forward(qint64 limit_sample)
{
    // This test also protects the chunk_at() calls below: a position left over from before a clear
    // fails it and the chunk is never looked up.
    while (store_->has_next(chunk_idx_, item_idx_)) {
        // Whole chunks without a wide enough item are passed over.
        while (store_->chunk_at(chunk_idx_).max_width() < min_width_) {
            if (chunk_idx_ + 1 == store_->chunk_count()) {
                // No chunk is left to try, so the walk rests on the very last item even though it
                // is too narrow.
                item_idx_ = store_->chunk_at(chunk_idx_).size() - 1;
                return;
            }
            ++chunk_idx_;
            item_idx_ = 0;
            if (!store_->has_next(chunk_idx_, item_idx_)) {
                return;
            }
        }
        const item current_item = store_->chunk_at(chunk_idx_).span(item_idx_);
        if (current_item.end - current_item.start >= min_width_) {
            return;
        }
        // Checked after the width, so a narrow item beyond the limit can become the resting place;
        // this keeps a walk from running on far past the limit.
        if (limit_sample != -1 && current_item.start > limit_sample) {
            return;
        }
        step_forward();
    }
}

void iterator::step_forward()
{
    ++item_idx_;
    // A full chunk's end is carried over at once: from (0, 499) the step leads to (1, 0).
    if (item_idx_ == items_store::chunk_size) {
        ++chunk_idx_;
        item_idx_ = 0;
    }
}

} // namespace decitems

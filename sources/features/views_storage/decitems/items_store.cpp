/*
 * Appends items to the last chunk and opens a new one when that is full, so every chunk before the
 * last holds exactly chunk_size items. Sizes and position checks rest on this: a position becomes
 * a running number by plain multiplication.
 */
#include "features/views_storage/decitems/items_store.h"

#include "vel_cpp/utils/vel_assert.h"

namespace decitems {

items_store::items_store(script::id source_id, qint64 channel) : source_id_(source_id), channel_(channel)
{
    chunks_.push_back(std::make_unique<chunk>(texts_));
}

void items_store::append(qint64 start, qint64 end, const QString* content, std::size_t content_count,
                         const qint64* sample_pts, const script::dec_item::sample_point* sample_pts_types,
                         std::size_t mark_count, quint8 emphasis)
{
    if (chunks_.back()->full()) {
        // The new chunk reserves what the full one used plus an eighth: after 4000 bytes it asks
        // for 4500.
        const std::size_t filled = chunks_.back()->item_bytes();
        chunks_.push_back(std::make_unique<chunk>(texts_, filled + filled / 8));
    }
    chunks_.back()->append(start, end, content, content_count, sample_pts, sample_pts_types, mark_count,
                           emphasis);
}

void items_store::clear()
{
    // The chunks point into the text table, so they go before it is emptied. A fresh chunk follows
    // at once, because append() and size() read chunks_.back() unchecked.
    chunks_.clear();
    texts_.clear();
    chunks_.push_back(std::make_unique<chunk>(texts_));
}

std::size_t items_store::size() const
{
    // With three chunks and 20 items in the last, this gives 2 * 500 + 20 = 1020.
    return (chunks_.size() - 1) * chunk_size + chunks_.back()->size();
}

const chunk& items_store::chunk_at(std::size_t chunk_idx) const
{
    VEL_ASSERT(chunk_idx < chunks_.size());
    return *chunks_[chunk_idx];
}

item items_store::at(std::size_t chunk_idx, std::size_t item_idx) const
{
    VEL_ASSERT(chunk_idx < chunks_.size());
    VEL_ASSERT(item_idx < chunk_size);
    VEL_ASSERT(contains(chunk_idx, item_idx));
    return chunks_[chunk_idx]->at(item_idx);
}

bool items_store::contains(std::size_t chunk_idx, std::size_t item_idx) const
{
    // Without the first test, position (0, 500) would pass as the item at (1, 0).
    return item_idx < chunk_size && chunk_idx * chunk_size + item_idx < size();
}

bool items_store::has_next(std::size_t chunk_idx, std::size_t item_idx) const
{
    // Adding one on the left avoids size() - 1, which would wrap around for an empty store.
    return chunk_idx * chunk_size + item_idx + 1 < size();
}

std::size_t items_store::memory_bytes() const
{
    std::size_t bytes = sizeof(*this) + chunks_.capacity() * sizeof(void*) + texts_.size() * sizeof(QString);
    for (const auto& held : chunks_) {
        bytes += held->memory_bytes();
    }
    return bytes;
}

} // namespace decitems

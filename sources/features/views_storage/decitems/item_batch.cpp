/*
 * Gathers items in flat arrays: each entry records where its texts and marks begin and how many
 * there are, and the data itself is appended behind that of earlier items.
 */
#include "features/views_storage/decitems/item_batch.h"

namespace decitems {

void item_batch::add(qint64 channel, qint64 start, qint64 end, const QString* content,
                     std::size_t content_count, const qint64* sample_pts,
                     const script::dec_item::sample_point* sample_pts_types, std::size_t mark_count,
                     quint8 emphasis)
{
    // The offsets are the array sizes before the inserts below, so the entry must come first. With
    // 5 texts held, an item with 2 gets first_text 5 and the next item 7.
    entries_.push_back(entry{channel, start, end, static_cast<std::uint32_t>(texts_.size()),
                             static_cast<std::uint32_t>(content_count),
                             static_cast<std::uint32_t>(sample_pts_.size()),
                             static_cast<std::uint32_t>(mark_count), emphasis});
    texts_.insert(texts_.end(), content, content + content_count);
    sample_pts_.insert(sample_pts_.end(), sample_pts, sample_pts + mark_count);
    sample_pts_types_.insert(sample_pts_types_.end(), sample_pts_types, sample_pts_types + mark_count);
}

void item_batch::clear()
{
    // Clearing a vector keeps its capacity, so a reused batch fills without allocating again.
    entries_.clear();
    texts_.clear();
    sample_pts_.clear();
    sample_pts_types_.clear();
}

} // namespace decitems

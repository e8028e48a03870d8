#pragma once

#include "features/scripting/core/dec_item.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace decitems {

// Decoder items of one source gathered for one append under the store lock:
// each item's span, emphasis and channel, with its texts and marks kept in
// arrays shared by the batch, so that gathering an item allocates nothing
// once the arrays have grown.
class item_batch
{
public:
    struct entry
    {
        qint64 channel;
        qint64 start;
        qint64 end;
        std::uint32_t first_text;
        std::uint32_t text_count;
        std::uint32_t first_mark;
        std::uint32_t mark_count;
        quint8 emphasis;
    };

    // mark_count marks: positions and kinds.
    void add(qint64 channel, qint64 start, qint64 end, const QString* content, std::size_t content_count,
             const qint64* sample_pts, const script::dec_item::sample_point* sample_pts_types,
             std::size_t mark_count, quint8 emphasis);
    void clear();
    bool empty() const { return entries_.empty(); }
    std::size_t size() const { return entries_.size(); }

    const std::vector<entry>& entries() const { return entries_; }
    const QString* texts(const entry& item) const { return texts_.data() + item.first_text; }
    const qint64* sample_pts(const entry& item) const { return sample_pts_.data() + item.first_mark; }
    const script::dec_item::sample_point* sample_pts_types(const entry& item) const
    {
        return sample_pts_types_.data() + item.first_mark;
    }

private:
    std::vector<entry> entries_;
    std::vector<QString> texts_;
    std::vector<qint64> sample_pts_;
    std::vector<script::dec_item::sample_point> sample_pts_types_;
};

} // namespace decitems

#pragma once

#include "features/scripting/core/dec_item.h"
#include "features/views_storage/decitems/text_table.h"
#include "features/views_storage/packed_column.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace decitems {

// One decoder item's span and emphasis, as the store hands them out.
struct item
{
    qint64 start = 0;
    qint64 end = 0;
    quint8 emphasis = 0;
};

// Up to chunk_size items, with the largest end and width of its items so
// that a seek and the narrow-item skip can pass over whole chunks. A capture
// holds millions of items, so an item owns no heap block of its own: per
// item the chunk keeps its start as an offset from the chunk's first start,
// its width and where its bytes begin, each in a column as narrow as the
// chunk's numbers allow, and a run of bytes in one stream shared by the
// chunk, up to where the next item's begin. The
// run holds the emphasis and the number of texts, the texts as slots in the
// store's text table, and the marks, each a variable-length number holding
// the mark's kind and how far its distance from the mark before differs from
// the distance before that (marks mostly come evenly spaced, so this is
// mostly a single byte). Spans that do not fit a slot are kept whole aside.
class chunk
{
public:
    static constexpr std::size_t chunk_size = 500;

    // The texts go to that table, which outlives the chunk. Room is made for
    // the bytes of that many items' texts and marks from the start: a chunk
    // fills about as much as the one before.
    explicit chunk(text_table& texts, std::size_t expected_bytes = 0);

    // An item with its texts and its marks (mark_count sample points, each
    // with its kind).
    void append(qint64 start, qint64 end, const QString* content, std::size_t content_count,
                const qint64* sample_pts, const script::dec_item::sample_point* sample_pts_types,
                std::size_t mark_count, quint8 emphasis);

    qint64 max_end() const { return max_end_; }
    // Bytes the items' texts and marks take.
    std::size_t item_bytes() const { return bytes_.size(); }
    qint64 max_width() const { return max_width_; }
    std::size_t size() const { return widths_.size(); }
    bool empty() const { return widths_.empty(); }
    bool full() const { return widths_.size() >= chunk_size; }
    // The item at a position that holds one.
    item at(std::size_t item_idx) const;
    // Its span alone (emphasis left 0): what a walk over the items needs.
    item span(std::size_t item_idx) const
    {
        if (!wide_.empty()) {
            if (const item* wide = wide_span(item_idx)) {
                return *wide;
            }
        }
        item result;
        result.start = static_cast<qint64>(static_cast<std::uint64_t>(base_start_) + start_offsets_.at(item_idx));
        result.end = static_cast<qint64>(static_cast<std::uint64_t>(result.start) + widths_.at(item_idx));
        return result;
    }

    // The texts and the marks of the item at a position that holds one.
    QStringList content(std::size_t item_idx) const;
    void sample_points(std::size_t item_idx, QList<qint64>& sample_pts,
                       QList<script::dec_item::sample_point>& sample_pts_types) const;
    // Span, emphasis, texts and marks at once, into an item whose texts and
    // marks are empty.
    void read(std::size_t item_idx, script::dec_item& into) const;

    // Bytes the chunk holds, for measurements (not the texts' own).
    std::size_t memory_bytes() const;

private:
    // The span kept whole for the item at that position, if any.
    const item* wide_span(std::size_t item_idx) const;
    std::size_t bytes_end(std::size_t item_idx) const;
    void read_marks(std::size_t item_idx, std::size_t at, qint64 start, QList<qint64>& sample_pts,
                    QList<script::dec_item::sample_point>& sample_pts_types) const;
    // Where the item's marks begin in bytes_; the emphasis and the texts'
    // slots, if asked for, on the way.
    std::size_t read_head(std::size_t item_idx, quint8* emphasis, QStringList* content) const;

    text_table* texts_;
    qint64 base_start_ = 0;
    qint64 max_end_ = 0;
    qint64 max_width_ = 0;
    PackedColumn start_offsets_; // from base_start_; 0 for a span kept whole
    PackedColumn widths_;
    PackedColumn first_bytes_;
    std::vector<std::uint8_t> bytes_;
    // Spans that do not fit the columns, by item position, in order.
    std::vector<std::pair<std::uint32_t, item>> wide_;
};

} // namespace decitems

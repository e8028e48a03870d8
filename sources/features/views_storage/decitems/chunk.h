#pragma once

#include "features/scripting/core/dec_item.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace decitems {

// One decoder item as the store keeps it: its span, its emphasis and where
// its texts and marks begin in the chunk's shared arrays (they run up to
// where the next item's begin). A capture holds millions of items, so an
// item owns no heap block of its own.
struct item
{
    qint64 start = 0;
    qint64 end = 0;
    std::uint32_t first_text = 0;
    std::uint32_t first_mark_byte = 0;
    quint8 emphasis = 0;
};

// Up to chunk_size items in one reserved vector, with the largest end and
// width of its items so that a seek and the narrow-item skip can pass over
// whole chunks. The texts of all its items sit in one array (implicitly
// shared strings: a text the decoder repeats costs one pointer), and their
// marks in one byte stream, each mark a variable-length number holding the
// distance from the previous mark (the first from the item's start) and
// the mark's kind.
class chunk
{
public:
    static constexpr std::size_t chunk_size = 500;

    chunk();

    // Keeps as many marks as both mark lists hold.
    void append(qint64 start, qint64 end, const QStringList& content, const QList<qint64>& sample_pts,
                const QList<script::dec_item::sample_point>& sample_pts_types, quint8 emphasis);

    qint64 max_end() const { return max_end_; }
    qint64 max_width() const { return max_width_; }
    std::size_t size() const { return items_.size(); }
    bool empty() const { return items_.empty(); }
    bool full() const { return items_.size() >= chunk_size; }
    const item& at(std::size_t item_idx) const { return items_[item_idx]; }

    // The texts and the marks of the item at a position that holds one.
    QStringList content(std::size_t item_idx) const;
    void sample_points(std::size_t item_idx, QList<qint64>& sample_pts,
                       QList<script::dec_item::sample_point>& sample_pts_types) const;

private:
    std::size_t texts_end(std::size_t item_idx) const;
    std::size_t marks_end(std::size_t item_idx) const;

    qint64 max_end_ = 0;
    qint64 max_width_ = 0;
    std::vector<item> items_;
    std::vector<QString> texts_;
    std::vector<std::uint8_t> marks_;
};

} // namespace decitems

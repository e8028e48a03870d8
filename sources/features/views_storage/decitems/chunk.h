#pragma once

#include "features/scripting/core/dec_item.h"

#include <QList>
#include <QStringList>

#include <cstddef>
#include <vector>

namespace decitems {

// One decoder item as the store keeps it.
struct item
{
    qint64 start = 0;
    qint64 end = 0;
    QStringList content;
    QList<qint64> sample_pts;
    QList<script::dec_item::sample_point> sample_pts_types;
    quint8 emphasis = 0;
};

// Up to chunk_size items in one reserved vector, with the largest end and
// width of its items so that a seek and the narrow-item skip can pass over
// whole chunks.
class chunk
{
public:
    static constexpr std::size_t chunk_size = 500;

    chunk();

    void append(item&& new_item);

    qint64 max_end() const { return max_end_; }
    qint64 max_width() const { return max_width_; }
    std::size_t size() const { return items_.size(); }
    bool empty() const { return items_.empty(); }
    bool full() const { return items_.size() >= chunk_size; }
    const item& at(std::size_t item_idx) const { return items_[item_idx]; }

private:
    qint64 max_end_ = 0;
    qint64 max_width_ = 0;
    std::vector<item> items_;
};

} // namespace decitems

#pragma once

#include "features/scripting/core/script_id.h"
#include "features/views_storage/decitems/chunk.h"
#include "features/views_storage/decitems/text_table.h"

#include <cstddef>
#include <memory>
#include <vector>

namespace decitems {

// The decoder items of one (script, channel), in chunks of chunk_size. A
// position is (chunk index, item index). Never empty of chunks: a new or
// cleared store holds one empty chunk. Every operation expects the caller to
// hold the process-wide store lock (global_store). The items' texts are
// held once per store, in its text table.
class items_store
{
public:
    static constexpr std::size_t chunk_size = chunk::chunk_size;

    items_store(script::id source_id, qint64 channel);

    script::id source_id() const { return source_id_; }
    qint64 channel() const { return channel_; }

    void append(qint64 start, qint64 end, const QString* content, std::size_t content_count,
                const qint64* sample_pts, const script::dec_item::sample_point* sample_pts_types,
                std::size_t mark_count, quint8 emphasis);
    void clear();

    std::size_t size() const;
    bool empty() const { return size() == 0; }
    std::size_t chunk_count() const { return chunks_.size(); }
    const chunk& chunk_at(std::size_t chunk_idx) const;

    // The item at a position that holds one (callers check with contains()).
    item at(std::size_t chunk_idx, std::size_t item_idx) const;
    bool contains(std::size_t chunk_idx, std::size_t item_idx) const;
    // Whether the position lies before the last stored item.
    bool has_next(std::size_t chunk_idx, std::size_t item_idx) const;

    // Bytes the items and their texts' slots take, for measurements.
    std::size_t memory_bytes() const;

private:
    script::id source_id_;
    qint64 channel_;
    // Declared before the chunks, which point to it.
    text_table texts_;
    std::vector<std::unique_ptr<chunk>> chunks_;
};

} // namespace decitems

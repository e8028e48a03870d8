#pragma once

#include "features/scripting/core/dec_item.h"
#include "features/scripting/core/script_id.h"

#include <cstddef>
#include <mutex>
#include <optional>

namespace decitems {

class items_store;

// A cursor into one items store for the waveform view: seek to a sample,
// then walk forward, skipping items narrower than a minimum width. Every
// call takes the process-wide store lock for its own duration. A clear of
// the store between calls leaves the position meaningless until the next
// seek, but never unsafe: current() then answers "nothing here".
class iterator
{
public:
    iterator(items_store* store, std::mutex* mutex);

    // Rests at or a little before the first item whose end lies after the
    // sample that is at least min_width samples wide (or on the last item).
    void seek(qint64 sample, qint64 min_width);
    // One item forward, then past narrow items; stops early on an item that
    // starts after limit_sample (-1: no limit).
    void next(qint64 limit_sample);
    bool has_next() const;
    // A copy of the item at the position; nothing when the store holds no
    // item there (empty store, or emptied since the last seek).
    std::optional<script::dec_item> current() const;

    script::id source_id() const;
    qint64 channel() const;

private:
    void locate(qint64 sample);
    void skip_forward(qint64 limit_sample);
    void step_forward();

    items_store* store_;
    std::mutex* mutex_;
    std::size_t chunk_idx_ = 0;
    std::size_t item_idx_ = 0;
    qint64 min_width_ = 0;
};

} // namespace decitems

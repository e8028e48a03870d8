#pragma once

#include "features/scripting/core/dec_item.h"
#include "features/scripting/core/script_id.h"
#include "features/views_storage/decitems/items_store.h"
#include "features/views_storage/decitems/iterator.h"

#include <QList>
#include <QObject>
#include <QStringList>

#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

namespace decitems {

// The lock shared by every decoder-item store of the process.
std::mutex& store_mutex();

// A workspace's decoder items: one chunked store per (script, channel), in
// creation order. Decoder threads append and clear; the waveform view takes
// fresh iterators on each repaint.
class global_store : public QObject
{
    Q_OBJECT

public:
    global_store();
    ~global_store() override;

    // Emits new_dec_item_added() while still holding the lock: receivers
    // connect queued.
    void add_item(script::id source_id, qint64 channel, qint64 start, qint64 end, const QStringList& content,
                  const QList<qint64>& sample_pts,
                  const QList<script::dec_item::sample_point>& sample_pts_types, quint8 emphasis);

    // Empties every store of the script; the stores stay registered.
    void clear_source(script::id source_id);
    void clear_all();

    // One iterator per store that holds items, in creation order, at the
    // first position and with minimum width 0. Emptied stores have nothing
    // to show and get none.
    std::vector<iterator> iterators();

    // The caller holds the lock for these.
    items_store& get_or_create_store(qint64 channel, script::id source_id);
    std::size_t store_count() const { return stores_.size(); }
    // Throws std::out_of_range beyond the last store.
    items_store& store_at(std::size_t index) { return *stores_.at(index); }

    // Throws std::system_error when the lock cannot be taken.
    void lock();
    void unlock();

signals:
    void new_dec_item_added();

private:
    std::vector<std::unique_ptr<items_store>> stores_;
};

} // namespace decitems

#pragma once

#include "features/scripting/core/dec_item.h"
#include "features/scripting/core/script_id.h"
#include "features/views_storage/decitems/item_batch.h"
#include "features/views_storage/decitems/items_store.h"
#include "features/views_storage/decitems/iterator.h"

#include <QList>
#include <QObject>
#include <QStringList>
#include <QTimer>

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

namespace decitems {

// The lock shared by every decoder-item store of the process.
std::mutex& store_mutex();

// A workspace's decoder items: one chunked store per (script, channel), in
// creation order. Decoder threads append and clear; the waveform view takes
// fresh iterators on each repaint. The store lives on a thread that runs an
// event loop (the GUI thread): its new-item notices go out from there.
class global_store : public QObject
{
    Q_OBJECT

public:
    // However fast items come, new_dec_item_added() goes out at most once per
    // this interval, and always after the last item.
    static constexpr int notify_interval_ms = 50;

    global_store();
    ~global_store() override;

    // Any thread. The first item after a notice schedules the next notice,
    // which covers every item added until it goes out; it is emitted on the
    // store's thread without the lock held.
    void add_item(script::id source_id, qint64 channel, qint64 start, qint64 end, const QStringList& content,
                  const QList<qint64>& sample_pts,
                  const QList<script::dec_item::sample_point>& sample_pts_types, quint8 emphasis);
    // The same from arrays: content_count texts, mark_count marks (positions
    // and kinds).
    void add_item(script::id source_id, qint64 channel, qint64 start, qint64 end, const QString* content,
                  std::size_t content_count, const qint64* sample_pts,
                  const script::dec_item::sample_point* sample_pts_types, std::size_t mark_count,
                  quint8 emphasis);

    // The batch's items, in order, with one lock.
    void add_items(script::id source_id, const item_batch& items);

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
    void notify();
    // After items were added: schedules the next notice unless one is due.
    void note_new_items();

    std::vector<std::unique_ptr<items_store>> stores_;
    // Set by the first item after a notice, cleared just before the next one.
    std::atomic<bool> notice_due_{false};
    QTimer notice_timer_{this};
};

} // namespace decitems

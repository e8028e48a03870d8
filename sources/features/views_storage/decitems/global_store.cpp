/*
 * Keeps decoder items in one store per script and channel, and tells listeners that new ones have
 * arrived. Each append takes the process-wide lock, finds or creates the store, writes, releases
 * the lock and only then asks for a notice. Notices are merged: the first append raises a flag and
 * starts a single-shot timer on the object's own thread, and later appends find the flag raised
 * and do nothing more. Readers get iterators that carry the same lock and take it again for each
 * call.
 */
#include "features/views_storage/decitems/global_store.h"

#include <algorithm>
#include <vector>

namespace decitems {

// The static local is built on the first call, which C++ makes safe between threads. The mutex is
// not recursive: a thread that has called lock() must not call add_item(), clear_all() or
// iterators() before unlock(), since each of them locks it again.
std::mutex& store_mutex()
{
    static std::mutex mutex;
    return mutex;
}

global_store::global_store()
{
    notice_timer_.setSingleShot(true);
    notice_timer_.setInterval(notify_interval_ms);
    connect(&notice_timer_, &QTimer::timeout, this, &global_store::notify);
}

global_store::~global_store() = default;

void global_store::add_item(script::id source_id, qint64 channel, qint64 start, qint64 end,
                            const QStringList& content, const QList<qint64>& sample_pts,
                            const QList<script::dec_item::sample_point>& sample_pts_types, quint8 emphasis)
{
    // Marks only as far as both lists go.
    const int marks = std::min(sample_pts.size(), sample_pts_types.size());
    // The lists are copied into arrays before the lock is taken, so this copying keeps no other
    // thread waiting.
    const std::vector<QString> texts(content.begin(), content.end());
    const std::vector<qint64> positions(sample_pts.begin(), sample_pts.begin() + marks);
    const std::vector<script::dec_item::sample_point> kinds(sample_pts_types.begin(),
                                                            sample_pts_types.begin() + marks);
    add_item(source_id, channel, start, end, texts.data(), texts.size(), positions.data(), kinds.data(),
             positions.size(), emphasis);
}

void global_store::add_item(script::id source_id, qint64 channel, qint64 start, qint64 end, const QString* content,
                            std::size_t content_count, const qint64* sample_pts,
                            const script::dec_item::sample_point* sample_pts_types, std::size_t mark_count,
                            quint8 emphasis)
{
    {
        std::lock_guard<std::mutex> lock(store_mutex());
        get_or_create_store(channel, source_id)
            .append(start, end, content, content_count, sample_pts, sample_pts_types, mark_count, emphasis);
    }
    note_new_items();
}

void global_store::add_items(script::id source_id, const item_batch& items)
{
    if (items.empty()) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(store_mutex());
        // Remembers the last store used, so a run of items on one channel costs a single search.
        // The pointer survives the creation of further stores, because stores_ holds each one
        // through its own heap allocation.
        items_store* store = nullptr;
        for (const item_batch::entry& item : items.entries()) {
            if (store == nullptr || store->channel() != item.channel) {
                store = &get_or_create_store(item.channel, source_id);
            }
            store->append(item.start, item.end, items.texts(item), item.text_count, items.sample_pts(item),
                          items.sample_pts_types(item), item.mark_count, item.emphasis);
        }
    }
    note_new_items();
}

void global_store::note_new_items()
{
    // One posted event per notice, not one per item: the timer belongs to the
    // store's thread, so it is started from there. Read first: a notice is
    // mostly due already, and reading costs less than marking.
    if (!notice_due_.load(std::memory_order_relaxed) && !notice_due_.exchange(true)) {
        // The queued call runs in the event loop of this object's thread, as a QTimer may only be
        // started from the thread it lives in.
        QMetaObject::invokeMethod(
            this, [this] { notice_timer_.start(); }, Qt::QueuedConnection);
    }
}

void global_store::notify()
{
    // Cleared first: an item added from here on schedules a notice of its own.
    notice_due_.store(false);
    emit new_dec_item_added();
}

items_store& global_store::get_or_create_store(qint64 channel, script::id source_id)
{
    for (const auto& store : stores_) {
        if (store->source_id() == source_id && store->channel() == channel) {
            return *store;
        }
    }
    // Growing the vector moves only the owning pointers, so references returned earlier and the
    // store pointers inside iterators stay valid.
    stores_.push_back(std::make_unique<items_store>(source_id, channel));
    return *stores_.back();
}

void global_store::clear_source(script::id source_id)
{
    std::lock_guard<std::mutex> lock(store_mutex());
    for (auto it = stores_.rbegin(); it != stores_.rend(); ++it) {
        if ((*it)->source_id() == source_id) {
            (*it)->clear();
        }
    }
}

void global_store::clear_all()
{
    std::lock_guard<std::mutex> lock(store_mutex());
    for (const auto& store : stores_) {
        store->clear();
    }
}

std::vector<iterator> global_store::iterators()
{
    std::lock_guard<std::mutex> lock(store_mutex());
    std::vector<iterator> result;
    result.reserve(stores_.size());
    for (const auto& store : stores_) {
        if (!store->empty()) {
            // Building an iterator takes no lock, so it can be done while the mutex is held here;
            // its later calls lock for themselves.
            result.emplace_back(store.get(), &store_mutex());
        }
    }
    return result;
}

void global_store::lock()
{
    store_mutex().lock();
}

void global_store::unlock()
{
    store_mutex().unlock();
}

} // namespace decitems

/*
 * Finds a channel by id or key under one mutex and forwards the call to its store, which has a
 * lock of its own; the order is manager first, then store. Changes to the samples notify a
 * semaphore, which a separate thread turns into paced redraw signals. Signals about added and
 * removed channels go out after the mutex is released, so that a slot may call back in. A removed
 * channel leaves the list at once, while its destruction, which joins a worker thread, happens
 * outside the mutex. Finished fine views reach listeners through a single-shot timer that each one
 * restarts.
 */
#include "features/extended_channels/vac_manager.h"

#include <QMetaObject>
#include <QMetaType>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <iterator>

namespace vac {

namespace {

// Counted from the last finished view: channels done at 0 and 300 ms give one fine_view_ready() at
// 800 ms.
constexpr int fine_view_notice_ms = 500;
constexpr auto redraw_period = std::chrono::milliseconds(50);

} // namespace

manager::manager(QObject* parent) : QObject(parent)
{
    qRegisterMetaType<qint64>("vac::unique_id");
    qRegisterMetaType<qint64>("unique_id");
    fine_view_timer_.setSingleShot(true);
    connect(&fine_view_timer_, &QTimer::timeout, this, &manager::fine_view_ready_timer_slot);
    // Started last, when the members it uses are built. The signal is emitted on this thread, so
    // an automatic connection queues it for receivers living on another one. The wait has a time
    // limit, so the stop signal is tested again even when nobody asks for a redraw.
    redraw_thread_ = std::thread([this] {
        while (!stop_.requested()) {
            if (redraw_.wait(vel::timeout{static_cast<std::uint32_t>(redraw_period.count()), false})
                && !stop_.requested()) {
                emit update_drawing();
                // At most one redraw request per period.
                stop_.wait_for(redraw_period);
            }
        }
    });
}

// Channels are moved out under the mutex and destroyed after its release, since each store's
// destructor waits for its worker. Stop is requested before the notify, so the redraw thread finds
// it set when woken. The join has to come before the std::thread member is destroyed, or the
// program terminates.
manager::~manager()
{
    std::vector<std::unique_ptr<store>> dropped;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        dropped.swap(stores_);
        std::move(removed_.begin(), removed_.end(), std::back_inserter(dropped));
        removed_.clear();
    }
    dropped.clear();
    stop_.request();
    redraw_.notify();
    redraw_thread_.join();
}

// The caller must hold mutex_, and may use the pointer only while holding it: another thread can
// remove the channel right after.
store* manager::find(unique_id id) const
{
    for (const auto& channel : stores_) {
        if (channel->get_unique_id() == id)
            return channel.get();
    }
    return nullptr;
}

// The key is asked of each channel, since loading one from a stream can replace its owner and
// index; the unique id stays the same.
store* manager::find(vac_id_t key) const
{
    for (const auto& channel : stores_) {
        if (channel->get_key() == key)
            return channel.get();
    }
    return nullptr;
}

// Ids count up from 0 and are not given out again after a removal, so a stale id finds nothing
// instead of a newer channel.
store* manager::create_store_locked(vac_id_t key)
{
    auto channel = std::make_unique<store>(next_id_++, key);
    // Made on a decoder's thread, it goes to the manager's thread at once,
    // where its timer runs and where it is destroyed.
    if (channel->thread() != thread())
        channel->moveToThread(thread());
    // The store's worker emits this signal while the receiver lives on the manager's thread, so
    // the call is queued to the thread where fine_view_timer_ may be started.
    connect(channel.get(), &store::fine_view_ready, this, &manager::vac_bgthread_done);
    stores_.push_back(std::move(channel));
    return stores_.back().get();
}

// An existing channel keeps its id and its place in the list but loses its samples. The name is
// not stored here; it only travels with the signal for a new channel.
void manager::add(vac_id_t key, const QString& unit, int size, const QColor& colour, const QString& name)
{
    bool created = false;
    unique_id id = -1;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        store* channel = find(key);
        if (channel == nullptr) {
            channel = create_store_locked(key);
            created = true;
        }
        id = channel->get_unique_id();
        channel->clear();
        channel->set_size(size);
        channel->set_color(colour);
        channel->set_unit(unit);
    }
    // Emitted after the lock is gone, because std::mutex is not recursive: a directly connected
    // slot that calls count() or index_of() would otherwise block for good.
    if (created)
        emit new_vac_added(id, name);
}

void manager::destroy_removed()
{
    std::vector<std::unique_ptr<store>> dropped;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The swap and the flag share one lock: a channel queued before it is in this batch, and
        // one queued after it finds the flag cleared and posts a new call.
        dropped.swap(removed_);
        destroy_posted_ = false;
    }
    // Each joins its worker, which gives up at its next point.
    dropped.clear();
}

bool manager::remove_by_index(qint64 list_index)
{
    // index_of() answers -1 for a channel that is already gone, and then there is nothing left to
    // remove.
    if (list_index < 0)
        return true;
    std::unique_ptr<store> removed;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // With three channels, index 3 is refused.
        if (list_index >= static_cast<qint64>(stores_.size()))
            return false;
        const auto at = stores_.begin() + static_cast<std::ptrdiff_t>(list_index);
        removed = std::move(*at);
        stores_.erase(at);
    }
    const unique_id id = removed->get_unique_id();
    // Cuts the channel's outgoing signals, so a view finished while it waits for destruction is no
    // longer announced.
    removed->disconnect();
    // The store owns a QTimer, which Qt requires to be stopped on its own thread. Only that thread
    // destroys the channel directly; others queue it in removed_.
    if (QThread::currentThread() == thread()) {
        removed.reset();
    } else {
        bool post = false;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            removed_.push_back(std::move(removed));
            // One call destroys every channel removed until it runs.
            post = !destroy_posted_;
            destroy_posted_ = true;
        }
        if (post)
            QMetaObject::invokeMethod(
                this, [this] { destroy_removed(); }, Qt::QueuedConnection);
    }
    // Both signals are emitted on the calling thread, when the channel is off the list but may
    // still await its destruction.
    emit sig_vac_removed();
    emit vac_removed(id);
    return true;
}

// Ids are collected first because a removal shifts the later indexes: of channels at 1 and 2, the
// second sits at 1 once the first is gone. Each id is turned into a fresh index just before its
// removal, which takes the mutex itself.
void manager::remove_by_owner(qint64 owner)
{
    QList<qint64> ids;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const auto& channel : stores_) {
            if (channel->get_key().owner == owner)
                ids.append(channel->get_unique_id());
        }
    }
    for (qint64 id : ids)
        remove_by_index(index_of(id));
}

int manager::count() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<int>(stores_.size());
}

QList<qint64> manager::get_unique_ids() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    QList<qint64> ids;
    for (const auto& channel : stores_)
        ids.append(channel->get_unique_id());
    return ids;
}

int manager::index_of(unique_id id) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    for (std::size_t i = 0; i < stores_.size(); ++i) {
        if (stores_[i]->get_unique_id() == id)
            return static_cast<int>(i);
    }
    return -1;
}

int manager::index_of(vac_id_t key) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    for (std::size_t i = 0; i < stores_.size(); ++i) {
        if (stores_[i]->get_key() == key)
            return static_cast<int>(i);
    }
    return -1;
}

int manager::get_size(unique_id id) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    const store* channel = find(id);
    return channel == nullptr ? 1 : channel->get_size();
}

void manager::set_size(unique_id id, int size)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (store* channel = find(id))
        channel->set_size(size);
}

QString manager::get_unit(unique_id id) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    const store* channel = find(id);
    return channel == nullptr ? QString() : channel->get_unit();
}

void manager::set_unit(unique_id id, const QString& unit)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (store* channel = find(id))
        channel->set_unit(unit);
}

QColor manager::get_color(unique_id id) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    const store* channel = find(id);
    return channel == nullptr ? QColor(Qt::gray) : channel->get_color();
}

void manager::set_color(unique_id id, const QColor& colour)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (store* channel = find(id))
        channel->set_color(colour);
}

bool manager::get_log_scale(unique_id id) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    const store* channel = find(id);
    return channel != nullptr && channel->get_log_scale();
}

// Asks for a redraw, also for an unknown id; the setters for size, unit and colour do not.
void manager::set_log_scale(unique_id id, bool log_scale)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (store* channel = find(id))
            channel->set_log_scale(log_scale);
    }
    redraw_.notify();
}

double manager::get_min(unique_id id) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    const store* channel = find(id);
    return channel == nullptr ? 0.0 : channel->get_min();
}

double manager::get_max(unique_id id) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    const store* channel = find(id);
    return channel == nullptr ? 0.0 : channel->get_max();
}

int manager::get_points_count(unique_id id) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    const store* channel = find(id);
    return channel == nullptr ? 0 : channel->get_points_count();
}

// A sample for a key without a channel is dropped, as only add() creates channels.
void manager::append_sample(vac_id_t key, qint64 sample, double value)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (store* channel = find(key))
            channel->append(sample, value);
    }
    redraw_.notify();
}

void manager::clear(vac_id_t key)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (store* channel = find(key))
            channel->clear();
    }
    redraw_.notify();
}

// Asks for a redraw only when a channel of this owner was emptied, whereas clear() asks even for
// an unknown key.
void manager::clear_owner(qint64 owner)
{
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& channel : stores_) {
        if (channel->get_key().owner == owner) {
            channel->clear();
            redraw_.notify();
        }
    }
}

void manager::clear_all()
{
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& channel : stores_) {
        channel->clear();
        redraw_.notify();
    }
}

// The position lives in the caller's iterator and the channel is looked up anew at each step, so
// no store pointer outlives the lock. If the channel is removed midway, iterator_has_next() turns
// false and iterator_next() answers a default point.
void manager::iterator_reset(unique_id id, iterator_t& it, qint64 start, qint64 end, double resolution,
                             bool fine)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (store* channel = find(id))
        channel->iterator_reset(it, start, end, resolution, fine);
}

bool manager::iterator_has_next(unique_id id, const iterator_t& it) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    const store* channel = find(id);
    return channel != nullptr && channel->iterator_has_next(it);
}

point_t manager::iterator_next(unique_id id, iterator_t& it) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    const store* channel = find(id);
    return channel == nullptr ? point_t{} : channel->iterator_next(it);
}

// start() on a running timer begins the interval again, so channels finishing close together push
// the notice back; which channel it was does not matter.
void manager::vac_bgthread_done(qint64 id)
{
    Q_UNUSED(id);
    fine_view_timer_.start(fine_view_notice_ms);
}

void manager::fine_view_ready_timer_slot()
{
    emit fine_view_ready();
}

} // namespace vac

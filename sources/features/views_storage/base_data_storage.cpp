#include "features/views_storage/base_data_storage.h"

#include <QMutexLocker>
#include <QtConcurrent/QtConcurrentFilter>

namespace {

void registerStorageMetaTypes()
{
    static const bool registered = [] {
        qRegisterMetaType<BaseDataItemPtr>("BaseDataItemPtr");
        qRegisterMetaType<script::id>("script::id");
        return true;
    }();
    Q_UNUSED(registered)
}

} // namespace

BaseDataStorage::BaseDataStorage(QObject* parent) : QObject(parent)
{
    registerStorageMetaTypes();
}

BaseDataStorage::~BaseDataStorage()
{
    // The listeners hear of the end of the items once more.
    Locker locker(*this);
    clearAllLocked();
}

int BaseDataStorage::count() const
{
    QMutexLocker locker(&m_mutex);
    return m_items.size();
}

QVector<BaseDataItemPtr> BaseDataStorage::items() const
{
    QMutexLocker locker(&m_mutex);
    return m_items;
}

void BaseDataStorage::addListener(BaseDataStorageListener* listener)
{
    QMutexLocker locker(&m_mutex);
    m_listeners.append(listener);
}

void BaseDataStorage::removeListener(BaseDataStorageListener* listener)
{
    QMutexLocker locker(&m_mutex);
    m_listeners.removeAll(listener);
}

qint64 BaseDataStorage::nextIndex()
{
    return m_counter.fetch_add(1);
}

void BaseDataStorage::append(const BaseDataItemPtr& item)
{
    m_items.append(item);
    for (BaseDataStorageListener* listener : qAsConst(m_listeners)) {
        listener->addChange(item);
    }
}

void BaseDataStorage::clearAll()
{
    Locker locker(*this);
    clearAllLocked();
}

void BaseDataStorage::clearAllLocked()
{
    emit clearAll(m_counter.load() - 1);
    m_items.clear();
    for (BaseDataStorageListener* listener : qAsConst(m_listeners)) {
        listener->clearChanges();
    }
}

void BaseDataStorage::clear(script::id sourceId)
{
    Locker locker(*this);
    clearLocked(sourceId);
}

void BaseDataStorage::clearLocked(script::id sourceId)
{
    emit clearSourceId(sourceId, m_counter.load() - 1);
    if (!m_items.isEmpty()) {
        // Uses every thread of the global pool and keeps the order, so the
        // models can go on relying on index order.
        QtConcurrent::blockingFilter(
            m_items, [sourceId](const BaseDataItemPtr& item) { return item->sourceId() != sourceId; });
    }
    for (BaseDataStorageListener* listener : qAsConst(m_listeners)) {
        listener->clearSourceId(sourceId);
    }
}

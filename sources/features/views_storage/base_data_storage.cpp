#include "features/views_storage/base_data_storage.h"

#include <QMutexLocker>

#include <algorithm>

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
    qint64 id = -1;
    {
        Locker locker(*this);
        id = clearAllLocked();
    }
    emit clearAll(id);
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
    qint64 id = -1;
    {
        Locker locker(*this);
        id = clearAllLocked();
    }
    emit clearAll(id);
}

qint64 BaseDataStorage::clearAllLocked()
{
    const qint64 id = m_counter.load() - 1;
    m_items.clear();
    for (BaseDataStorageListener* listener : qAsConst(m_listeners)) {
        listener->clearChanges();
    }
    return id;
}

void BaseDataStorage::clear(script::id sourceId)
{
    qint64 id = -1;
    {
        Locker locker(*this);
        id = clearLocked(sourceId);
    }
    emit clearSourceId(sourceId, id);
}

qint64 BaseDataStorage::clearLocked(script::id sourceId)
{
    const qint64 id = m_counter.load() - 1;
    // In place and in order, so the models can go on relying on index order.
    // The dropped items are released here, before the clear returns.
    m_items.erase(
        std::remove_if(m_items.begin(), m_items.end(),
                       [sourceId](const BaseDataItemPtr& item) { return item->sourceId() == sourceId; }),
        m_items.end());
    for (BaseDataStorageListener* listener : qAsConst(m_listeners)) {
        listener->clearSourceId(sourceId);
    }
    return id;
}

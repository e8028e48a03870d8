#include "features/views_storage/base_data_storage_listener.h"

#include <QMutexLocker>

#include <algorithm>

void BaseDataStorageListener::addChange(const DataRecord& record)
{
    QMutexLocker locker(&m_pendingMutex);
    m_pending.append(record);
}

void BaseDataStorageListener::addChanges(const QVector<DataRecord>& records)
{
    QMutexLocker locker(&m_pendingMutex);
    // Into the room the list kept (see takeChanges): appended one by one, as
    // adding a list to an empty one would share that list instead, and the
    // next addition would make a list of its own again.
    const int total = m_pending.size() + records.size();
    if (total > m_pending.capacity()) {
        m_pending.reserve(std::max(total, m_pending.capacity() * 2));
    }
    for (const DataRecord& record : records) {
        m_pending.append(record);
    }
}

void BaseDataStorageListener::takeChanges(QVector<DataRecord>& changes)
{
    // The caller's list, emptied with its room kept, becomes the pending one.
    changes.clear();
    QMutexLocker locker(&m_pendingMutex);
    changes.swap(m_pending);
}

void BaseDataStorageListener::releaseRoom()
{
    QMutexLocker locker(&m_pendingMutex);
    if (m_pending.isEmpty()) {
        m_pending = QVector<DataRecord>();
    }
}

void BaseDataStorageListener::clearChanges()
{
    QMutexLocker locker(&m_pendingMutex);
    m_pending.clear();
}

void BaseDataStorageListener::clearSourceId(script::id sourceId)
{
    QMutexLocker locker(&m_pendingMutex);
    if (m_pending.isEmpty()) {
        return;
    }
    m_pending.erase(
        std::remove_if(m_pending.begin(), m_pending.end(),
                       [sourceId](const DataRecord& record) { return record.sourceId == sourceId; }),
        m_pending.end());
}

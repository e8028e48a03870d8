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
    if (m_pending.isEmpty()) {
        m_pending = records;
    } else {
        m_pending += records;
    }
}

void BaseDataStorageListener::takeChanges(QVector<DataRecord>& changes)
{
    QMutexLocker locker(&m_pendingMutex);
    changes.clear();
    changes.swap(m_pending);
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

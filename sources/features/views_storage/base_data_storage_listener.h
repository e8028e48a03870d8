#pragma once

#include "features/scripting/core/script_id.h"
#include "features/views_storage/data_record.h"

#include <QMutex>
#include <QVector>

// The part of an item model through which a storage hands over new items:
// the records appended since the model last took them, in append order.
class BaseDataStorageListener
{
public:
    BaseDataStorageListener() = default;
    BaseDataStorageListener(const BaseDataStorageListener&) = delete;
    BaseDataStorageListener& operator=(const BaseDataStorageListener&) = delete;

    void addChange(const DataRecord& record);
    // Several records, in order, in one hand-over.
    void addChanges(const QVector<DataRecord>& records);
    // The pending records go to changes, and changes, emptied with its room
    // kept, becomes the pending list: a taker that keeps its list spares the
    // pending one from growing afresh every time.
    void takeChanges(QVector<DataRecord>& changes);
    // Gives back the room the pending list keeps while nothing is pending.
    void releaseRoom();
    void clearChanges();
    void clearSourceId(script::id sourceId);

private:
    QVector<DataRecord> m_pending;
    QMutex m_pendingMutex;
};

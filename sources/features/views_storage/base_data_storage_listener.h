#pragma once

#include "features/scripting/core/script_id.h"
#include "features/views_storage/base_data_item.h"

#include <QList>
#include <QMutex>

// The part of an item model through which a storage hands over new items:
// the items appended since the model last took them, in append order.
class BaseDataStorageListener
{
public:
    BaseDataStorageListener() = default;
    BaseDataStorageListener(const BaseDataStorageListener&) = delete;
    BaseDataStorageListener& operator=(const BaseDataStorageListener&) = delete;

    void addChange(const BaseDataItemPtr& item);
    void takeChanges(QList<BaseDataItemPtr>& changes);
    void clearChanges();
    void clearSourceId(script::id sourceId);

private:
    QList<BaseDataItemPtr> m_pending;
    QMutex m_pendingMutex;
};

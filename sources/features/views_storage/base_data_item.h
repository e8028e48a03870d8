#pragma once

#include "features/scripting/core/script_id.h"
#include "features/views_storage/data_record.h"

#include <QMetaType>
#include <QSharedPointer>

// One decoded result as an object of its own, built from a record where a
// caller asks for one (a view's current row, a snapshot for an export); the
// storages and models keep records (DataRecord). The fields never change
// after construction, so readers on any thread read them without locking.
class BaseDataItem
{
public:
    BaseDataItem(qint64 index, script::id sourceId, qint64 channel, qint64 startSample, qint64 endSample);
    virtual ~BaseDataItem();

    BaseDataItem(const BaseDataItem&) = delete;
    BaseDataItem& operator=(const BaseDataItem&) = delete;

    // Unique within the owning storage and increasing in append order; -1
    // stands for "no item" wherever an index is passed around.
    qint64 index() const { return m_index; }
    script::id sourceId() const { return m_sourceId; }
    qint64 channel() const { return m_channel; }
    qint64 startSample() const { return m_startSample; }
    qint64 endSample() const { return m_endSample; }

    // The same result as a record.
    virtual DataRecord record() const = 0;

protected:
    // The common fields of a record for this item.
    DataRecord baseRecord(DataKind kind) const;

private:
    qint64 m_index;
    script::id m_sourceId;
    qint64 m_channel;
    qint64 m_startSample;
    qint64 m_endSample;
};

using BaseDataItemPtr = QSharedPointer<BaseDataItem>;

Q_DECLARE_METATYPE(BaseDataItemPtr)

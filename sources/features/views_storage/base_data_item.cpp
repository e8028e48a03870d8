/*
 * Holds the fields common to decoded items and copies them into a record whose text, value and
 * extra fields stay at their defaults.
 */
#include "features/views_storage/base_data_item.h"

BaseDataItem::BaseDataItem(qint64 index, script::id sourceId, qint64 channel, qint64 startSample,
                           qint64 endSample)
    : m_index(index), m_sourceId(sourceId), m_channel(channel), m_startSample(startSample),
      m_endSample(endSample)
{}

BaseDataItem::~BaseDataItem() = default;

DataRecord BaseDataItem::baseRecord(DataKind kind) const
{
    DataRecord record;
    record.index = m_index;
    record.sourceId = m_sourceId;
    // Narrows the 64-bit channel to the record's 32-bit field.
    record.channel = static_cast<qint32>(m_channel);
    record.startSample = m_startSample;
    record.endSample = m_endSample;
    record.kind = kind;
    return record;
}

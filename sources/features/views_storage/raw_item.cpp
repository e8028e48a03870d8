/*
 * Keeps one text with its span; record() adds the text to the base fields to give a Raw record.
 */
#include "features/views_storage/raw_item.h"

RawItem::RawItem(qint64 index, script::id sourceId, qint64 channel, qint64 startSample, qint64 endSample,
                 const QString& content)
    : BaseDataItem(index, sourceId, channel, startSample, endSample), m_content(content)
{}

DataRecord RawItem::record() const
{
    DataRecord record = baseRecord(DataKind::Raw);
    record.text = m_content;
    return record;
}

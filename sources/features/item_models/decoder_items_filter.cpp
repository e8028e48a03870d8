/*
 * Decides which decoder records a model shows: sample range first, then channel, width and script,
 * each able to reject. Equality compares the same settings.
 */
#include "features/item_models/decoder_items_filter.h"

#include "features/views_storage/data_record.h"

#include <cstdlib>

void DecoderItemsFilter::setMinWidth(qint64 width)
{
    m_minWidth = width;
}

void DecoderItemsFilter::setChannel(quint64 channel)
{
    m_channel = channel;
}

void DecoderItemsFilter::setScriptIds(const QList<script::id>& ids)
{
    m_scriptIds = ids;
}

bool DecoderItemsFilter::acceptRecord(const DataRecord& record) const
{
    if (!acceptsRange(record)) {
        return false;
    }
    // 65535 switches the channel test off.
    if (m_channel != anyChannel && m_channel != static_cast<quint64>(static_cast<qint64>(record.channel))) {
        return false;
    }
    // The absolute value also measures a record whose ends are reversed; a width equal to the
    // minimum passes.
    if (std::llabs(record.endSample - record.startSample) < m_minWidth) {
        return false;
    }
    return m_scriptIds.isEmpty() || m_scriptIds.contains(record.sourceId);
}

bool DecoderItemsFilter::isEqual(const BaseFilter* other) const
{
    // Null or another filter class casts to null and so compares unequal.
    const auto* decoder = dynamic_cast<const DecoderItemsFilter*>(other);
    return decoder && sameBounds(*decoder) && decoder->m_minWidth == m_minWidth &&
           decoder->m_scriptIds == m_scriptIds && decoder->m_channel == m_channel;
}

#include "features/item_models/decoder_items_filter.h"

#include "features/views_storage/base_data_item.h"

#include <cstdlib>

void DecoderItemsFilter::setStartSample(qint64 sample)
{
    m_bounds.startSample = sample;
    m_bounds.hasStart = true;
}

void DecoderItemsFilter::clearStartSample()
{
    m_bounds.hasStart = false;
    m_bounds.startSample = -1;
}

void DecoderItemsFilter::setEndSample(qint64 sample)
{
    m_bounds.endSample = sample;
    m_bounds.hasEnd = true;
}

void DecoderItemsFilter::clearEndSample()
{
    m_bounds.hasEnd = false;
    m_bounds.endSample = -1;
}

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

bool DecoderItemsFilter::accept(const BaseDataItem* item) const
{
    if (!item) {
        return false;
    }
    if (m_channel != anyChannel && m_channel != static_cast<quint64>(item->channel())) {
        return false;
    }
    if (!m_bounds.accepts(item->startSample(), item->endSample())) {
        return false;
    }
    if (std::llabs(item->endSample() - item->startSample()) < m_minWidth) {
        return false;
    }
    return m_scriptIds.isEmpty() || m_scriptIds.contains(item->sourceId());
}

bool DecoderItemsFilter::isEqual(const BaseFilter* other) const
{
    const auto* decoder = dynamic_cast<const DecoderItemsFilter*>(other);
    return decoder && decoder->m_bounds == m_bounds && decoder->m_minWidth == m_minWidth &&
           decoder->m_scriptIds == m_scriptIds && decoder->m_channel == m_channel;
}

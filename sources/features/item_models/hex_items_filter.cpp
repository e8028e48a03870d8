#include "features/item_models/hex_items_filter.h"

#include "features/views_storage/base_data_item.h"

HexItemsFilter::HexItemsFilter(qint64 startSample, qint64 endSample)
{
    setStartSample(startSample);
    setEndSample(endSample);
}

void HexItemsFilter::setStartSample(qint64 sample)
{
    m_bounds.startSample = sample;
    m_bounds.hasStart = sample != -1;
}

void HexItemsFilter::clearStartSample()
{
    m_bounds.hasStart = false;
    m_bounds.startSample = -1;
}

void HexItemsFilter::setEndSample(qint64 sample)
{
    m_bounds.endSample = sample;
    m_bounds.hasEnd = sample != -1;
}

void HexItemsFilter::clearEndSample()
{
    m_bounds.hasEnd = false;
    m_bounds.endSample = -1;
}

bool HexItemsFilter::accept(const BaseDataItem* item) const
{
    return item && m_bounds.accepts(item->startSample(), item->endSample());
}

bool HexItemsFilter::isEqual(const BaseFilter* other) const
{
    const auto* hex = dynamic_cast<const HexItemsFilter*>(other);
    return hex && hex->m_bounds == m_bounds;
}

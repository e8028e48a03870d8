#include "features/item_models/raw_items_filter.h"

#include "features/views_storage/raw_item.h"

RawItemsFilter::RawItemsFilter(qint64 startSample, qint64 endSample, const QString& searchText)
    : m_searchText(searchText)
{
    setStartSample(startSample);
    setEndSample(endSample);
}

void RawItemsFilter::setStartSample(qint64 sample)
{
    m_bounds.startSample = sample;
    m_bounds.hasStart = sample != -1;
}

void RawItemsFilter::clearStartSample()
{
    m_bounds.hasStart = false;
    m_bounds.startSample = -1;
}

void RawItemsFilter::setEndSample(qint64 sample)
{
    m_bounds.endSample = sample;
    m_bounds.hasEnd = sample != -1;
}

void RawItemsFilter::clearEndSample()
{
    m_bounds.hasEnd = false;
    m_bounds.endSample = -1;
}

void RawItemsFilter::setSearchText(const QString& text)
{
    m_searchText = text;
}

bool RawItemsFilter::accept(const BaseDataItem* item) const
{
    if (!item || !m_bounds.accepts(item->startSample(), item->endSample())) {
        return false;
    }
    if (m_searchText.isEmpty()) {
        return true;
    }
    const auto* raw = dynamic_cast<const RawItem*>(item);
    return raw && raw->content().contains(m_searchText, Qt::CaseInsensitive);
}

bool RawItemsFilter::isEqual(const BaseFilter* other) const
{
    const auto* raw = dynamic_cast<const RawItemsFilter*>(other);
    return raw && raw->m_bounds == m_bounds && raw->m_searchText == m_searchText;
}

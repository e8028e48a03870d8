#include "features/item_models/raw_items_filter.h"

#include "features/views_storage/raw_item.h"

RawItemsFilter::RawItemsFilter(qint64 startSample, qint64 endSample, const QString& searchText)
    : RawItemsFilter()
{
    setStartSample(startSample);
    setEndSample(endSample);
    m_searchText = searchText;
}

void RawItemsFilter::setSearchText(const QString& text)
{
    m_searchText = text;
}

bool RawItemsFilter::accept(const BaseDataItem* item) const
{
    if (!acceptsRange(item)) {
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
    return raw && sameBounds(*raw) && raw->m_searchText == m_searchText;
}

/*
 * Accepts a record when it overlaps the sample range and, if a search text is set, holds that
 * text.
 */
#include "features/item_models/raw_items_filter.h"

#include "features/views_storage/data_record.h"

// The delegated constructor runs first because the setters consult its rule for -1.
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

bool RawItemsFilter::acceptRecord(const DataRecord& record) const
{
    if (!acceptsRange(record)) {
        return false;
    }
    // Without a search text the kind of record is not looked at.
    if (m_searchText.isEmpty()) {
        return true;
    }
    return record.kind == DataKind::Raw && record.text.contains(m_searchText, Qt::CaseInsensitive);
}

bool RawItemsFilter::isEqual(const BaseFilter* other) const
{
    // Null or a filter of another type gives a null cast, hence unequal.
    const auto* raw = dynamic_cast<const RawItemsFilter*>(other);
    return raw && sameBounds(*raw) && raw->m_searchText == m_searchText;
}

/*
 * Selects packets by sample range and by a title and a content pattern, both taken from one search
 * text. acceptRecord tests the range first, then the patterns.
 */
#include "features/item_models/packet_items_filter.h"

#include "features/views_storage/data_record.h"

#include <QStringList>

PacketItemsFilter::PacketItemsFilter(qint64 startSample, qint64 endSample, const QString& searchText)
    : PacketItemsFilter()
{
    setStartSample(startSample);
    setEndSample(endSample);
    setSearchText(searchText);
}

void PacketItemsFilter::setSearchText(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char('='), Qt::KeepEmptyParts);
    // "id=5" gives title "id" and content "5"; "a=b=c" has three parts, so the whole text goes
    // into both patterns.
    if (parts.size() == 2) {
        m_titlePattern = parts.at(0);
        m_contentPattern = parts.at(1);
    } else {
        m_titlePattern = text;
        m_contentPattern = text;
    }
}

bool PacketItemsFilter::acceptRecord(const DataRecord& record) const
{
    if (!acceptsRange(record)) {
        return false;
    }
    // Without a search text, a record of another kind passes too if its range fits.
    if (m_titlePattern.isEmpty() && m_contentPattern.isEmpty()) {
        return true;
    }
    if (record.kind != DataKind::Packet || !record.extra) {
        return false;
    }
    const QString& title = record.text;
    const QString& content = record.extra->content;
    const auto contains = [](const QString& text, const QString& pattern) {
        return text.indexOf(pattern, 0, Qt::CaseInsensitive) >= 0;
    };
    if (!m_titlePattern.isEmpty() && !m_contentPattern.isEmpty() &&
        contains(title, m_titlePattern) && contains(content, m_contentPattern)) {
        return true;
    }
    // Differing patterns come from a "title=content" text, where one match alone is not enough.
    if (m_titlePattern != m_contentPattern) {
        return false;
    }
    // Both patterns are equal here, so testing one of them is sufficient.
    return contains(title, m_titlePattern) || contains(content, m_titlePattern);
}

bool PacketItemsFilter::isEqual(const BaseFilter* other) const
{
    const auto* packet = dynamic_cast<const PacketItemsFilter*>(other);
    return packet && sameBounds(*packet) && packet->m_titlePattern == m_titlePattern &&
           packet->m_contentPattern == m_contentPattern;
}

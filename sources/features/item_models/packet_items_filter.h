#pragma once

#include "features/item_models/sample_range_filter.h"

#include <QString>

// Packets by sample range and by a search text: "a=b" needs a in the title
// and b in the content, a text without "=" (or with several) is looked for
// in either. Letter case is ignored. A bound of -1 stays inactive.
class PacketItemsFilter final : public SampleRangeFilter
{
public:
    PacketItemsFilter() : SampleRangeFilter(MinusOneBound::Inactive) {}
    PacketItemsFilter(qint64 startSample, qint64 endSample, const QString& searchText);

    void setSearchText(const QString& text);

    bool acceptRecord(const DataRecord& record) const override;
    bool isEqual(const BaseFilter* other) const override;

private:
    QString m_titlePattern;
    QString m_contentPattern;
};

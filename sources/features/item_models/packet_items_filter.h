#pragma once

#include "features/item_models/base_filter.h"
#include "features/item_models/sample_bounds.h"

#include <QString>

// Packets by sample range and by a search text: "a=b" needs a in the title
// and b in the content, a text without "=" (or with several) is looked for
// in either. Letter case is ignored. A bound of -1 stays inactive.
class PacketItemsFilter final : public BaseFilter
{
public:
    PacketItemsFilter() = default;
    PacketItemsFilter(qint64 startSample, qint64 endSample, const QString& searchText);

    void setStartSample(qint64 sample);
    void clearStartSample();
    void setEndSample(qint64 sample);
    void clearEndSample();
    void setSearchText(const QString& text);

    bool accept(const BaseDataItem* item) const override;
    bool isEqual(const BaseFilter* other) const override;

private:
    SampleBounds m_bounds;
    QString m_titlePattern;
    QString m_contentPattern;
};

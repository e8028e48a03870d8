#pragma once

#include "features/item_models/base_filter.h"
#include "features/item_models/sample_bounds.h"

#include <QString>

// Raw items by sample range and by a text their content must hold (any
// letter case). A bound of -1 stays inactive.
class RawItemsFilter final : public BaseFilter
{
public:
    RawItemsFilter() = default;
    RawItemsFilter(qint64 startSample, qint64 endSample, const QString& searchText);

    void setStartSample(qint64 sample);
    void clearStartSample();
    void setEndSample(qint64 sample);
    void clearEndSample();
    void setSearchText(const QString& text);

    bool accept(const BaseDataItem* item) const override;
    bool isEqual(const BaseFilter* other) const override;

private:
    SampleBounds m_bounds;
    QString m_searchText;
};

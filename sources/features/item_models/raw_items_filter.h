#pragma once

#include "features/item_models/sample_range_filter.h"

#include <QString>

// Raw items by sample range and by a text their content must hold (any
// letter case). A bound of -1 stays inactive.
class RawItemsFilter final : public SampleRangeFilter
{
public:
    RawItemsFilter() : SampleRangeFilter(MinusOneBound::Inactive) {}
    RawItemsFilter(qint64 startSample, qint64 endSample, const QString& searchText);

    void setSearchText(const QString& text);

    bool acceptRecord(const DataRecord& record) const override;
    bool isEqual(const BaseFilter* other) const override;

private:
    QString m_searchText;
};

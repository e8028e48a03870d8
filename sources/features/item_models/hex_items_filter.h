#pragma once

#include "features/item_models/sample_range_filter.h"

// Hex bytes by sample range. A bound of -1 stays inactive.
class HexItemsFilter final : public SampleRangeFilter
{
public:
    HexItemsFilter() : SampleRangeFilter(MinusOneBound::Inactive) {}
    HexItemsFilter(qint64 startSample, qint64 endSample);

    bool acceptRecord(const DataRecord& record) const override;
    bool isEqual(const BaseFilter* other) const override;
};

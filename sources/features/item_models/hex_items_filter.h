#pragma once

#include "features/item_models/base_filter.h"
#include "features/item_models/sample_bounds.h"

// Hex bytes by sample range. A bound of -1 stays inactive.
class HexItemsFilter final : public BaseFilter
{
public:
    HexItemsFilter() = default;
    HexItemsFilter(qint64 startSample, qint64 endSample);

    void setStartSample(qint64 sample);
    void clearStartSample();
    void setEndSample(qint64 sample);
    void clearEndSample();

    bool accept(const BaseDataItem* item) const override;
    bool isEqual(const BaseFilter* other) const override;

private:
    SampleBounds m_bounds;
};

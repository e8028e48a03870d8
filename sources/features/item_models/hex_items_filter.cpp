/*
 * Accepts hex records by sample range alone, using the bounds kept in SampleRangeFilter; two
 * filters are equal when both are of this class with the same bounds.
 */
#include "features/item_models/hex_items_filter.h"

HexItemsFilter::HexItemsFilter(qint64 startSample, qint64 endSample) : HexItemsFilter()
{
    setStartSample(startSample);
    setEndSample(endSample);
}

bool HexItemsFilter::acceptRecord(const DataRecord& record) const
{
    return acceptsRange(record);
}

bool HexItemsFilter::isEqual(const BaseFilter* other) const
{
    const auto* hex = dynamic_cast<const HexItemsFilter*>(other);
    return hex && sameBounds(*hex);
}

#pragma once

#include "features/item_models/base_filter.h"
#include "features/item_models/sample_bounds.h"

// The sample-range part every item filter has: the bound setters and the
// range test. Whether a bound of -1 is a real bound differs per filter.
class SampleRangeFilter : public BaseFilter
{
public:
    enum class MinusOneBound {
        Inactive, // setting -1 clears the bound
        Active,   // setting any value, -1 too, makes the bound active
    };

    void setStartSample(qint64 sample);
    void clearStartSample();
    void setEndSample(qint64 sample);
    void clearEndSample();

protected:
    explicit SampleRangeFilter(MinusOneBound minusOne) : m_minusOne(minusOne) {}
    SampleRangeFilter(const SampleRangeFilter&) = default;
    SampleRangeFilter& operator=(const SampleRangeFilter&) = default;
    ~SampleRangeFilter() = default;

    bool acceptsRange(const DataRecord& record) const;
    bool sameBounds(const SampleRangeFilter& other) const { return other.m_bounds == m_bounds; }

private:
    bool activates(qint64 sample) const { return m_minusOne == MinusOneBound::Active || sample != -1; }

    SampleBounds m_bounds;
    MinusOneBound m_minusOne;
};

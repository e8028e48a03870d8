/*
 * Keeps an optional start and end sample and tests records against them, the constructor's rule
 * deciding whether -1 switches a bound on.
 */
#include "features/item_models/sample_range_filter.h"

#include "features/views_storage/data_record.h"

void SampleRangeFilter::setStartSample(qint64 sample)
{
    m_bounds.startSample = sample;
    m_bounds.hasStart = activates(sample);
}

void SampleRangeFilter::clearStartSample()
{
    m_bounds.hasStart = false;
    // Reset as well as the flag, because sameBounds also compares the values of inactive bounds.
    m_bounds.startSample = -1;
}

void SampleRangeFilter::setEndSample(qint64 sample)
{
    m_bounds.endSample = sample;
    m_bounds.hasEnd = activates(sample);
}

void SampleRangeFilter::clearEndSample()
{
    m_bounds.hasEnd = false;
    m_bounds.endSample = -1;
}

bool SampleRangeFilter::acceptsRange(const DataRecord& record) const
{
    return m_bounds.accepts(record.startSample, record.endSample);
}

#pragma once

#include <QtGlobal>

// Inclusive sample bounds shared by the item filters: an item passes when it
// overlaps the range, also when its end lies before its start.
struct SampleBounds
{
    qint64 startSample = -1;
    qint64 endSample = -1;
    bool hasStart = false;
    bool hasEnd = false;

    bool accepts(qint64 itemStart, qint64 itemEnd) const
    {
        if (hasStart && itemStart < startSample && itemEnd < startSample) {
            return false;
        }
        if (hasEnd && itemStart > endSample && itemEnd > endSample) {
            return false;
        }
        return true;
    }

    bool operator==(const SampleBounds& other) const
    {
        return startSample == other.startSample && endSample == other.endSample &&
               hasStart == other.hasStart && hasEnd == other.hasEnd;
    }
};

#pragma once

#include <QtGlobal>

#include <cstdint>

namespace vac {

// Given by the manager, unique for the manager's lifetime.
using unique_id = qint64;

// A channel's key for its creator: the decoder that made it and its channel
// number within that decoder.
struct vac_id_t
{
    qint64 owner = 0;
    qint64 index = 0;
};

inline bool operator==(const vac_id_t& a, const vac_id_t& b)
{
    return a.owner == b.owner && a.index == b.index;
}

struct sample_t
{
    qint64 sample = 0;
    double value = 0.0;
};

// One span of a drawn trace.
struct point_t
{
    qint64 sample = 0; // start of the span
    double minimum = 0.0;
    double maximum = 0.0;
    double first = 0.0; // value at the start of the span
    double last = 0.0;  // value at the start of the next span
    bool fine = false;
};

// A drawing cursor over one channel, owned by its caller.
struct iterator_t
{
    qint64 start = 0;
    qint64 end = 0;
    double resolution = 0.0; // display units per sample
    bool fine = false;       // every sample of a span is examined
    bool use_fine_view = false;
    qint64 step = 1; // samples per display unit
    qint32 index = 0;
    qint32 next_index = 0;
};

} // namespace vac

#pragma once

// The sample window the waveform view shows, as the decoded-data views mark
// it: first = -offset / scale and last = first + width / scale, truncated.
// There is no window while the scale is not a positive number (no waveform
// area yet), so nothing gets marked then.

#include <QtGlobal>

struct WaveformsSet;
class Workspace;

struct VisibleWindow
{
    bool valid = false;
    qint64 first = 0;
    qint64 last = 0;

    static VisibleWindow fromWaveforms(const WaveformsSet& set);
    // No window without a workspace.
    static VisibleWindow of(const Workspace* workspace);
    // An item meets the window when it starts at or before its last sample
    // and ends at or after its first one: items touching or spanning the
    // window exactly are marked too.
    bool meets(qint64 start, qint64 end) const { return valid && start <= last && end >= first; }
};

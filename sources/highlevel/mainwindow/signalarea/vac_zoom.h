#pragma once

// Vertical zoom of a virtual analog trace: its display scale (1 to 1000) and
// the offset of its lowest shown value, kept within the channel's range so
// that the scaled window never leaves the values.

struct vac_view
{
    double scale = 1.0;
    double offset = 0.0;
};

// One zoom step in or out by `factor` (2.0, or 1.2 with Alt) for a channel
// whose values (or their log10) span lo .. hi.
vac_view vac_zoom(bool zoom_in, double factor, vac_view current, double lo, double hi);

/*
 * Multiplies or divides a trace's display scale by one factor, holds it to 1 to 1000, and clamps
 * the offset so the window stays in range.
 */
#include "highlevel/mainwindow/signalarea/vac_zoom.h"

#include <algorithm>

vac_view vac_zoom(bool zoom_in, double factor, vac_view current, double lo, double hi)
{
    const double range = hi - lo;
    const double wanted = zoom_in ? factor * current.scale : current.scale / factor;
    vac_view out{wanted, current.offset};
    if (wanted > 1000) {
        out.scale = 1000;
    } else if (wanted < 1) {
        out.scale = 1;
    } else {
        // The middle of the window stays where it is.
        const double shift = (factor - 1) * range / (2 * factor * current.scale);
        out.offset = zoom_in ? current.offset + shift : current.offset - shift;
    }
    // At scale 4 a range of 10 shows 2.5, so the offset stops at 7.5.
    const double limit = range - range / out.scale;
    out.offset = std::max(0.0, std::min(out.offset, std::max(0.0, limit)));
    return out;
}

/*
 * Works out which samples the waveform view shows, from the offset, width and scale in its
 * settings, and gives an invalid window when there is no workspace or no usable scale.
 */
#include "highlevel/mainwindow/splitterview/visible_window.h"

#include "global/app_settings_records.h"
#include "highlevel/workspace/workspace.h"
#include "highlevel/workspace/workspace_ui.h"

#include <cmath>
#include <limits>

namespace {

// Truncated toward zero, held inside the 64-bit range.
qint64 visibleWindowTruncated(double value)
{
    constexpr double top = 9.2e18;
    if (std::isnan(value))
        return 0;
    if (value >= top)
        return std::numeric_limits<qint64>::max();
    if (value <= -top)
        return std::numeric_limits<qint64>::min();
    return static_cast<qint64>(std::trunc(value));
}

} // namespace

VisibleWindow VisibleWindow::fromWaveforms(const WaveformsSet& set)
{
    VisibleWindow window;
    const double scale = set.view_scale;
    // The negated test also catches NaN, so the divisions below get a finite scale above zero.
    if (!(scale > 0) || !std::isfinite(scale))
        return window;
    window.valid = true;
    window.first = visibleWindowTruncated(-static_cast<double>(set.view_value_1) / scale);
    // Counted from the truncated first sample: an offset of -25, a scale of 10 and a width of 100
    // give first = 2 (from 2.5) and last = 12.
    window.last = visibleWindowTruncated(static_cast<double>(window.first) +
                                         static_cast<double>(set.view_value_3) / scale);
    return window;
}

VisibleWindow VisibleWindow::of(const Workspace* workspace)
{
    if (!workspace)
        return VisibleWindow();
    return fromWaveforms(workspace->get_ui()->get_waveforms_set());
}

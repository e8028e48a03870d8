#pragma once

#include <QString>
#include <QtGlobal>

namespace Vel_widgets {
namespace slider_scales {

// The labels the slider bubbles recognise. A label counts only when its whole
// text is in the table; anything else has the value 0 and no derived text.

// Frequency in hertz of a frequency label, or 0.
qint64 frequencyOf(const QString& label);
// Sampling period of a frequency label ("20 ns"), or an empty text.
QString periodOf(const QString& label);

// Sample count of a sample-count label ("500M"), or 0.
qint64 sampleCountOf(const QString& label);
// Capture duration of a sample-count label at a 200 MHz (fastClock) or
// 100 MHz sampling clock, or an empty text.
QString durationOf(const QString& label, bool fastClock);

} // namespace slider_scales
} // namespace Vel_widgets

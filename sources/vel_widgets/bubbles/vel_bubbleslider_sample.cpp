/*
 * Maps sample counts to slider positions and back, reading each count from the label's text.
 * setCurrentValue chooses a position and moves the slider; the base then calls applyCurrent, which
 * emits the count of the selected label.
 */
#include "vel_widgets/bubbles/vel_bubbleslider_sample.h"

#include "vel_widgets/bubbles/slider_scales.h"

#include <limits>

namespace Vel_widgets {

namespace {
constexpr qint64 count_tolerance = 16384;
}

Vel_bubbleslider_sample::Vel_bubbleslider_sample(QWidget* anchor) : Vel_bubbleslider_base(anchor) {}

qint64 Vel_bubbleslider_sample::getSampleCount(const QString& label)
{
    return slider_scales::sampleCountOf(label);
}

QString Vel_bubbleslider_sample::getDurationText(const QString& label, bool fastClock)
{
    return slider_scales::durationOf(label, fastClock);
}

void Vel_bubbleslider_sample::setCurrentValue(qint64 value)
{
    const int n = count();
    if (n == 0)
        return;
    // Near the lowest qint64 the subtraction would overflow, so it stops at the minimum. A value
    // of 1000000 gives 983616.
    const qint64 threshold = value < std::numeric_limits<qint64>::min() + count_tolerance
                                 ? std::numeric_limits<qint64>::min()
                                 : value - count_tolerance;
    int chosen = n - 1;
    // The first hit is the smallest fitting label only while the counts grow from bottom to top.
    // The top label needs no test, being the fallback already in chosen.
    for (int p = 0; p < n - 1; ++p) {
        if (getSampleCount(textAtPosition(p)) >= threshold) {
            chosen = p;
            break;
        }
    }
    if (currentIndex == chosen)
        return;
    moveSliderTo(chosen);
    onButtonOK();
}

qint64 Vel_bubbleslider_sample::getCurrentValue() const
{
    return getSampleCount(getCurrentText());
}

QString Vel_bubbleslider_sample::getValueText(bool fastClock) const
{
    return getDurationText(getCurrentText(), fastClock);
}

void Vel_bubbleslider_sample::applyCurrent()
{
    if (currentIndex < 0 || currentIndex >= count())
        return;
    emit valueApply(getCurrentValue());
}

} // namespace Vel_widgets

/*
 * Turns the label picked on the slider into a frequency in hertz, and a given frequency back into
 * a selected label, with slider_scales reading the texts. A move of the slider runs through the
 * base's onSliderChange and onButtonOK to applyCurrent, which emits valueApply.
 */
#include "vel_widgets/bubbles/vel_bubbleslider.h"

#include "vel_widgets/bubbles/slider_scales.h"

#include <QDebug>

#include <limits>

namespace Vel_widgets {

Vel_bubbleslider::Vel_bubbleslider(QWidget* anchor) : Vel_bubbleslider_base(anchor) {}

qint64 Vel_bubbleslider::getFrequency(const QString& label)
{
    return slider_scales::frequencyOf(label);
}

QString Vel_bubbleslider::getPeriodText(const QString& label)
{
    return slider_scales::periodOf(label);
}

void Vel_bubbleslider::setCurrentValue(int value)
{
    for (int p = 0; p < count(); ++p) {
        if (getFrequency(textAtPosition(p)) == value) {
            if (currentIndex == p)
                return;
            moveSliderTo(p);
            onButtonOK();
            return;
        }
    }
    // Reached when no label matches. If the bottom label is already selected, nothing is moved or
    // reported.
    if (currentIndex != 0) {
        moveSliderTo(0);
        onButtonOK();
    }
}

QString Vel_bubbleslider::getResolutionText() const
{
    return tr("Resolution: ") + getPeriodText(getCurrentText());
}

void Vel_bubbleslider::applyCurrent()
{
    // The upper test counts when the scale is emptied: the slider's range becomes 0 to 0, and its
    // valueChanged can set currentIndex to 0 while count() is 0.
    if (currentIndex < 0 || currentIndex >= count())
        return;
    const qint64 hertz = getFrequency(getCurrentText());
    // Labels from "2.5 GHz" up do not fit the int signal: better no value than a wrong one.
    if (hertz > std::numeric_limits<int>::max()) {
        qWarning() << "Frequency label beyond the int range not applied:" << getCurrentText();
        return;
    }
    emit valueApply(static_cast<int>(hertz));
}

} // namespace Vel_widgets

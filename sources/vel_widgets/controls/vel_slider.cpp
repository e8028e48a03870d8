/*
 * Colours a QSlider from the theme and decides which wheel turns may move it. wheelEvent first
 * asks takesWheel, then checks for room in the direction of the turn; a refused turn is left to
 * the parent. paintEvent lays the focus frame over the finished slider.
 */
#include "vel_widgets/controls/vel_slider.h"

#include "vel_widgets/theme/vel_color.h"
#include "vel_widgets/theme/vel_focus_frame.h"

#include <QAbstractScrollArea>
#include <QPainter>
#include <QWheelEvent>

namespace Vel_widgets {

namespace {
// %1 groove, %2 handle, %3 pages, %4 disabled handle.
const char* const slider_style =
    "QSlider::groove:vertical {   background: %1;   width: 12px;   position: absolute;}"
    "QSlider::handle:vertical {   height: 6px;   background: %2;}"
    "QSlider::handle:vertical:!enabled {   height: 6px;   background: %4;}"
    "QSlider::add-page:vertical {   background: %3;   margin: 0 4px;}"
    "QSlider::sub-page:vertical {   background: %3;   margin: 0 4px;}"
    "QSlider::groove:horizontal {   background: %1;   height: 12px;   position: absolute;}"
    "QSlider::handle:horizontal {   width: 6px;   background: %2;}"
    "QSlider::handle:horizontal:!enabled {   width: 6px;   background: %4;}"
    "QSlider::add-page:horizontal {   background: %3;   margin: 4px 0;}"
    "QSlider::sub-page:horizontal {   background: %3;   margin: 4px 0;}";
} // namespace

Vel_slider::Vel_slider(Qt::Orientation orientation, QWidget* parent) : QSlider(orientation, parent)
{
    updateColors();
    setPageStep(1);
    setSingleStep(1);
    setContentsMargins(0, 0, 0, 0);
}

// The colours go into the sheet as text, so a theme change shows only after another call.
void Vel_slider::updateColors()
{
    setStyleSheet(QString::fromLatin1(slider_style)
                      .arg(Vel_color::getColor(Vel_color::Role::Background).name(),
                           Vel_color::getColor(Vel_color::Role::Accent).name(),
                           Vel_color::getColor(Vel_color::Role::Disabled).name(),
                           Vel_color::getColor(Vel_color::Role::Text).name()));
}

bool Vel_slider::takesWheel() const
{
    // Focus outranks the checks below: a slider the user has chosen takes the wheel even in a
    // scrolled page or a popup.
    if (hasFocus())
        return true;
    // Within the slider's own window: a popup opened from a scrolled page
    // is not scrolled itself, but the pointer passes over it on its way
    // and must not move what it has not chosen.
    for (const QWidget* w = parentWidget(); w != nullptr; w = w->parentWidget()) {
        // Tested before the window check, so that a scroll area which is itself the window counts
        // too.
        if (qobject_cast<const QAbstractScrollArea*>(w) != nullptr)
            return false;
        if (w->isWindow())
            return w->windowType() != Qt::Popup;
    }
    // Reached by a slider without a parent.
    return true;
}

void Vel_slider::paintEvent(QPaintEvent* e)
{
    QSlider::paintEvent(e);
    QPainter painter(this);
    paintKeyboardFocus(painter, *this);
}

void Vel_slider::wheelEvent(QWheelEvent* e)
{
    // The vertical turn wins; the horizontal one counts only when there is no vertical part.
    const int delta = e->angleDelta().y() != 0 ? e->angleDelta().y() : e->angleDelta().x();
    // With the value at a maximum of 10, a delta of 120 is refused while -120 goes to QSlider. A
    // delta of 0 is refused as well.
    const bool can_move =
        takesWheel() && ((delta > 0 && value() < maximum()) || (delta < 0 && value() > minimum()));
    if (can_move)
        QSlider::wheelEvent(e);
    else
        e->ignore(); // travels on to the parent, which scrolls instead
}

} // namespace Vel_widgets

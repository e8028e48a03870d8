#include "vel_widgets/controls/vel_slider.h"

#include "vel_widgets/theme/vel_color.h"

#include <QWheelEvent>

namespace Vel_widgets {

namespace {
// %1 Background, %2 Text, %3 Accent, %4 Disabled.
const char* const slider_style =
    "QSlider{background: transparent;}"
    "QSlider::groove:vertical{background: %1;border: 1px solid %4;width: 12px;border-radius: 6px;}"
    "QSlider::handle:vertical{background: %3;border: 1px solid %3;height: 6px;margin: 0px -1px;"
    "border-radius: 3px;}"
    "QSlider::add-page:vertical{background: %4;border-radius: 6px;}"
    "QSlider::sub-page:vertical{background: transparent;}"
    "QSlider::groove:horizontal{background: %1;border: 1px solid %4;height: 12px;border-radius: 6px;}"
    "QSlider::handle:horizontal{background: %3;border: 1px solid %3;width: 6px;margin: -1px 0px;"
    "border-radius: 3px;}"
    "QSlider::sub-page:horizontal{background: %4;border-radius: 6px;}"
    "QSlider::add-page:horizontal{background: transparent;}"
    "QSlider:disabled{color: %2;}";
} // namespace

Vel_slider::Vel_slider(Qt::Orientation orientation, QWidget* parent) : QSlider(orientation, parent)
{
    setPageStep(1);
    setSingleStep(1);
    setContentsMargins(0, 0, 0, 0);
    updateColors();
}

void Vel_slider::updateColors()
{
    setStyleSheet(QString::fromLatin1(slider_style)
                      .arg(Vel_color::getColor(Vel_color::Role::Background).name(),
                           Vel_color::getColor(Vel_color::Role::Text).name(),
                           Vel_color::getColor(Vel_color::Role::Accent).name(),
                           Vel_color::getColor(Vel_color::Role::Disabled).name()));
}

void Vel_slider::wheelEvent(QWheelEvent* e)
{
    const int delta = e->angleDelta().y() != 0 ? e->angleDelta().y() : e->angleDelta().x();
    const bool can_move = (delta > 0 && value() < maximum()) || (delta < 0 && value() > minimum());
    if (can_move)
        QSlider::wheelEvent(e);
    else
        e->accept(); // Qt hands wheel events over ignored; at an end the turn stops here
}

} // namespace Vel_widgets

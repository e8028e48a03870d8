/*
 * Draws a check box as a sliding switch and leaves the toggling to QCheckBox. A press goes through
 * the press log, whose callback writes the coming state before the switch changes. Painting reads
 * the checked, enabled and hover states anew each time, so no picture is stored.
 */
#include "vel_widgets/controls/vel_toggleswitch.h"

#include "vel_widgets/theme/vel_color.h"

#include <QDebug>
#include <QEvent>
#include <QPainter>

namespace Vel_widgets {

Vel_toggleswitch::Vel_toggleswitch(QWidget* parent) : QCheckBox(parent)
{
    // paintEvent draws at constant coordinates that assume this size, so the two must change
    // together.
    setFixedSize(50, 35);
    setCheckable(true);
    setChecked(false);
}

void Vel_toggleswitch::setLogName(const QString& name)
{
    logName = name;
}

bool Vel_toggleswitch::event(QEvent* e)
{
    if (e->type() == QEvent::Wheel && !isEnabled())
        return false;
    return QCheckBox::event(e);
}

void Vel_toggleswitch::pressFirst()
{
    // The state the press is about to give the switch.
    if (!logName.isEmpty())
        qInfo() << logName << (isChecked() ? "unchecked" : "checked");
}

void Vel_toggleswitch::mousePressEvent(QMouseEvent* e)
{
    pressLog.handledPress([&] { QCheckBox::mousePressEvent(e); });
}

void Vel_toggleswitch::mouseMoveEvent(QMouseEvent* e)
{
    update();
    QCheckBox::mouseMoveEvent(e);
}

// QCheckBox by itself takes clicks only on its indicator and label, which would not match the
// track drawn here.
bool Vel_toggleswitch::hitButton(const QPoint&) const
{
    return true;
}

void Vel_toggleswitch::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor border = Vel_color::getColor(Vel_color::Role::Text);
    QColor track = Vel_color::getColor(Vel_color::Role::Background);
    QColor knob = Vel_color::getColor(Vel_color::Role::Text);
    // Tested before the hover, so a disabled switch does not light up under the mouse.
    if (!isEnabled()) {
        border = Vel_color::getColor(Vel_color::Role::Disabled);
        knob = border;
    } else if (underMouse()) {
        track = Vel_color::getColor(Vel_color::Role::Disabled);
        knob = Vel_color::getColor(Vel_color::Role::Accent);
    }

    // Half-pixel insets keep the 1 px outlines on whole pixels: the track
    // covers x 10 to 39 and y 10 to 24, the knob 9 px from (13 + o, 13).
    painter.setPen(border);
    painter.setBrush(track);
    painter.drawRoundedRect(QRectF(10.5, 10.5, 29, 14), 7, 7);
    // Off, the knob covers x 13 to 21; on, 15 px further, x 28 to 36. Either way 3 px of the track
    // remain between the knob and the nearer end.
    const double offset = isChecked() ? knob_travel : 0;
    painter.setPen(knob);
    painter.setBrush(knob);
    painter.drawEllipse(QRectF(13.5 + offset, 13.5, 8, 8));
}

} // namespace Vel_widgets

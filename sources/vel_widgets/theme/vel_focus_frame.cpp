/*
 * Outlines a control that holds the keyboard focus; the shorter overload passes the control's own
 * rectangle to the longer one.
 */
#include "vel_widgets/theme/vel_focus_frame.h"

#include "vel_widgets/theme/vel_color.h"

#include <QPainter>
#include <QPen>
#include <QRect>
#include <QWidget>

namespace Vel_widgets {

void paintKeyboardFocus(QPainter& painter, const QWidget& control)
{
    paintKeyboardFocus(painter, control, control.rect());
}

void paintKeyboardFocus(QPainter& painter, const QWidget& control, const QRect& area)
{
    if (!control.hasFocus() || !control.window()->testAttribute(Qt::WA_KeyboardFocusChange))
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Vel_color::getColor(Vel_color::Role::Accent), 1));
    // A 1 px pen covers one pixel more than the rectangle's width and height, so a 12 x 12 area is
    // drawn as 11 x 11.
    painter.drawRect(area.adjusted(0, 0, -1, -1));
    painter.restore();
}

} // namespace Vel_widgets

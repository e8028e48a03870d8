#pragma once

class QPainter;
class QRect;
class QWidget;

namespace Vel_widgets {

// The frame of a control the keyboard has put the focus on (Tab, Shift+Tab):
// 1 px in the accent colour around the control, drawn last over its
// painting. Nothing after a click: it gives the focus too, and needs no
// frame to show where it went.
void paintKeyboardFocus(QPainter& painter, const QWidget& control);
// The same frame on the edge of `area`, in the painter's coordinates, for a
// control that paints another widget (an item view its viewport).
void paintKeyboardFocus(QPainter& painter, const QWidget& control, const QRect& area);

} // namespace Vel_widgets

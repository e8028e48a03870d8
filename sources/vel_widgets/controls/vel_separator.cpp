/*
 * Paints a line one pixel thick along the middle of a strip filled with the background colour. The
 * colours of the painting are read at each paint.
 */
#include "vel_widgets/controls/vel_separator.h"

#include "vel_widgets/controls/vel_hover_events.h"
#include "vel_widgets/theme/vel_color.h"

#include <QEvent>
#include <QPainter>

namespace Vel_widgets {

Vel_separator::Vel_separator(int orientation, QWidget* parent) : QWidget(parent), orientation(orientation)
{
    setStyleSheet(QStringLiteral("background:%1;border:none;")
                      .arg(Vel_color::getColor(Vel_color::Role::Background).name()));
    // Only the thickness is fixed; the length is left to the layout.
    if (orientation == horizontal)
        setFixedHeight(3);
    else
        setFixedWidth(3);
}

bool Vel_separator::event(QEvent* e)
{
    if (e->type() == QEvent::Resize)
        update();
    // On false the event skips QWidget and is reported to Qt as not handled.
    if (!handleHoverAndWheel(*this, e))
        return false;
    return QWidget::event(e);
}

void Vel_separator::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Vel_color::getColor(Vel_color::Role::Background));
    painter.setPen(Vel_color::getColor(Vel_color::Role::Disabled));
    // Coordinate 1 is the middle of the three pixels 0, 1 and 2.
    if (orientation == horizontal)
        painter.drawLine(5, 1, width() - 10, 1);
    else
        painter.drawLine(1, 5, 1, height() - 10);
}

} // namespace Vel_widgets

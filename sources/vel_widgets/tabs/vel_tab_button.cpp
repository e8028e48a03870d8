/*
 * Draws a scroll arrow over a fade from the background colour to transparent, so the items seem to
 * slip under it. The direction picks the icon once at construction and then, at each paint, which
 * half of the button is opaque. Scrolling itself is left to whoever connects to pressed().
 */
#include "vel_widgets/tabs/vel_tab_button.h"

#include "vel_widgets/theme/vel_color.h"
#include "vel_widgets/theme/vel_icon_lib.h"

#include <QEvent>
#include <QLinearGradient>
#include <QPainter>

namespace Vel_widgets {

Vel_tab_button::Vel_tab_button(int direction, QWidget* parent)
    : QPushButton(parent), arrowDirection(direction)
{
    setFixedHeight(button_height);
    setMinimumWidth(20);
    // Another direction gets no icon, and paintEvent treats it like Down.
    if (direction != Up && direction != Down)
        return;
    const QColor accent = Vel_color::getColor(Vel_color::Role::Accent);
    setIcon(Vel_icon_lib::getIcon(direction == Up ? Vel_icon_id::angle_up : Vel_icon_id::angle_down,
                                  Vel_color::getColor(Vel_color::Role::Text),
                                  Vel_color::getColor(Vel_color::Role::Disabled), accent, accent));
}

bool Vel_tab_button::event(QEvent* e)
{
    // paintEvent chooses the icon mode by underMouse(), so entering and leaving need a repaint.
    if (e->type() == QEvent::Enter || e->type() == QEvent::Leave)
        update();
    return QPushButton::event(e);
}

void Vel_tab_button::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QIcon::Mode mode = underMouse() ? QIcon::Selected : QIcon::Normal;
    const QColor background = Vel_color::getColor(Vel_color::Role::Background);
    // For Up at a height of 20, rows 0 to 10 are solid and the rest fades out towards the items;
    // Down is the mirror image.
    QLinearGradient fade(0, 0, 0, height());
    if (arrowDirection == Up) {
        fade.setColorAt(0.5, background);
        fade.setColorAt(1.0, Qt::transparent);
    } else {
        fade.setColorAt(0.0, Qt::transparent);
        fade.setColorAt(0.5, background);
    }
    painter.fillRect(rect(), fade);
    const Qt::Alignment alignment =
        Qt::AlignHCenter | (arrowDirection == Up ? Qt::AlignTop : Qt::AlignBottom);
    // A 20 px square centred across the button: at a width of 100 it starts at x = 40.
    icon().paint(&painter, QRect((width() - 20) / 2, 0, 20, 20), alignment, mode, QIcon::Off);
}

} // namespace Vel_widgets

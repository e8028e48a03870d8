/*
 * Draws a search box button as a bare icon. buildIcon chooses the picture by kind and colours it
 * from the theme, at construction and again in updateColors. paintEvent replaces the normal button
 * drawing and picks the icon mode by the mouse, so event() asks for a repaint on enter and leave.
 */
#include "vel_widgets/controls/vel_searchbox_navicon.h"

#include "vel_widgets/theme/vel_color.h"
#include "vel_widgets/theme/vel_icon_lib.h"

#include <QEvent>
#include <QPainter>

namespace Vel_widgets {

Vel_searchbox_navicon::Vel_searchbox_navicon(int kind, QWidget* parent)
    : QPushButton(parent), buttonKind(kind)
{
    // The search box subtracts these widths when it sizes its field.
    setFixedSize(button_width, button_height);
    buildIcon();
}

void Vel_searchbox_navicon::updateColors()
{
    buildIcon();
    update();
}

void Vel_searchbox_navicon::buildIcon()
{
    Vel_icon_id id;
    switch (buttonKind) {
    case Previous:
        id = Vel_icon_id::angle_up;
        break;
    case Next:
        id = Vel_icon_id::angle_down;
        break;
    case Clear:
        id = Vel_icon_id::close;
        break;
    default:
        // An empty icon paints nothing, but the button still takes presses.
        setIcon(QIcon());
        return;
    }
    const QColor text = Vel_color::getColor(Vel_color::Role::Text);
    setIcon(Vel_icon_lib::getIcon(id, Vel_color::getColor(Vel_color::Role::Disabled),
                                  Vel_color::getColor(Vel_color::Role::Background), text, text));
}

bool Vel_searchbox_navicon::event(QEvent* e)
{
    if (e->type() == QEvent::Enter || e->type() == QEvent::Leave)
        update();
    return QPushButton::event(e);
}

void Vel_searchbox_navicon::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QIcon::Mode mode = underMouse() ? QIcon::Selected : QIcon::Normal;
    // The 14 px cross starts at (5, 7) in the 25 x 28 button, a 10 px arrow at (7, 9).
    const int side = buttonKind == Clear ? 14 : 10;
    icon().paint(&painter, QRect((width() - side) / 2, (height() - side) / 2, side, side), Qt::AlignCenter,
                 mode, QIcon::Off);
}

} // namespace Vel_widgets

/*
 * Paints an icon-only push button without the base class's drawing. The stored id becomes a QIcon
 * that is handed to QPushButton, and paintEvent reads it back with icon(), taking its mode from
 * the button's current look.
 */
#include "vel_widgets/controls/vel_buttonicon.h"

#include "vel_widgets/controls/vel_button.h"
#include "vel_widgets/controls/vel_button_row.h"
#include "vel_widgets/theme/vel_color.h"
#include "vel_widgets/theme/vel_font.h"

#include <QEvent>
#include <QPainter>

namespace Vel_widgets {

namespace {
constexpr int side_px = 36;
}

Vel_buttonicon::Vel_buttonicon(QWidget* parent, const Vel_icon_id& icon) : QPushButton(parent), iconId(icon)
{
    setFixedSize(side_px, side_px);
    setFont(kitFont());
    setStyleSheet(QString());
    setToolTip(QString());
    // Qualified because setIcon in this class takes an icon id and hides the base function that
    // takes a QIcon.
    QPushButton::setIcon(buttonIcon(iconId));
}

void Vel_buttonicon::setIcon(const Vel_icon_id& icon)
{
    iconId = icon;
    QPushButton::setIcon(buttonIcon(iconId));
}

bool Vel_buttonicon::event(QEvent* e)
{
    if (e->type() == QEvent::Enter || e->type() == QEvent::Leave)
        update();
    return QPushButton::event(e);
}

void Vel_buttonicon::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), Vel_color::getColor(Vel_color::Role::Background));
    // Only the mode of the returned look is used; the background was already filled above.
    const QIcon::Mode mode = button_row::look(*this, true, QColor()).mode;
    icon().paint(&painter, QRect(0, 0, side_px, side_px), Qt::AlignCenter, mode, QIcon::Off);
}

} // namespace Vel_widgets

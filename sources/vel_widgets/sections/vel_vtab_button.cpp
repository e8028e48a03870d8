/*
 * Paints a section header as an arrow, a title and a line from the title to the right edge. The
 * arrow follows shownState, which a paint of the enabled button takes from isChecked(). Text and
 * line colours are looked up at each paint, but the icon keeps its own until updateColors()
 * rebuilds it.
 */
#include "vel_widgets/sections/vel_vtab_button.h"

#include "vel_widgets/controls/vel_button_row.h"
#include "vel_widgets/theme/vel_color.h"
#include "vel_widgets/theme/vel_font.h"
#include "vel_widgets/theme/vel_icon_lib.h"
#include "vel_widgets/theme/vel_paint.h"

#include <QPainter>

namespace Vel_widgets {

Vel_vtab_button::Vel_vtab_button(QWidget* parent, const QString& text) : QPushButton(text, parent)
{
    button_row::setUp(*this);
    setCheckable(true);
    setChecked(false);
    updateColors();
}

void Vel_vtab_button::updateColors()
{
    const QColor accent = Vel_color::getColor(Vel_color::Role::Accent);
    setIcon(Vel_icon_lib::getTwoStateIcon(Vel_icon_id::angle_right, Vel_icon_id::angle_down,
                                          Vel_color::getColor(Vel_color::Role::Text),
                                          Vel_color::getColor(Vel_color::Role::Disabled), accent, accent));
}

bool Vel_vtab_button::event(QEvent* e)
{
    // The plain widget dispatch: presses still reach the button's handler.
    return QWidget::event(e);
}

void Vel_vtab_button::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QIcon::Mode mode = QIcon::Normal;
    // A disabled header keeps the direction it last had while enabled, so an open section still
    // shows its arrow as open.
    if (isEnabled())
        shownState = isChecked() ? 1 : 0;
    else
        mode = QIcon::Disabled;
    const QIcon::State state = shownState == 1 ? QIcon::On : QIcon::Off;

    button_row::takeParentWidth(*this);
    const int w = width();
    const int h = height();
    icon().paint(&painter, QRect(11, (h - 13) / 2, 13, 13), Qt::AlignCenter, mode, state);
    painter.setPen(Vel_color::getColor(Vel_color::Role::Text));
    painter.drawText(QRect(35, 0, w, h), Qt::AlignLeft | Qt::AlignVCenter, text());
    painter.setPen(Vel_color::getColor(Vel_color::Role::Disabled));
    // On the pixel row, not across two: the line stays sharp.
    const double y = h / 2 + 0.5;
    // A title 100 px wide ends at x = 135 and the line starts 10 px later, at 145. For a height of
    // 35, integer division gives 17 and y becomes 17.5.
    painter.drawLine(QPointF(textWidth(font(), text()) + 45, y), QPointF(w, y));
}

} // namespace Vel_widgets

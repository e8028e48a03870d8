/*
 * Gives flat buttons a common set-up, icon colouring and painting, without holding any state of
 * its own. A button calls setUp once and then paint from its paint event; paint may also narrow
 * the button, so it does more than draw. The layers go from background to bar, icon and text, dot
 * and focus frame, each over the one before.
 */
#include "vel_widgets/controls/vel_tool_row.h"

#include "vel_widgets/controls/vel_button_row.h"
#include "vel_widgets/theme/vel_focus_frame.h"
#include "vel_widgets/theme/vel_font.h"

#include <QAbstractButton>
#include <QPainter>
#include <QWidget>

namespace Vel_widgets::tool_row {

// Sets the minimum width to 80, so a caller wanting one fitted to its text has to set it after
// this call.
void setUp(QWidget& row, int height)
{
    row.setFixedHeight(height);
    row.setMinimumWidth(80);
    button_row::takeParentWidth(row);
    row.setFont(kitFont());
    row.setStyleSheet(QString());
    row.setToolTip(QString());
}

QIcon icon(Vel_icon_id id)
{
    const QColor accent = Vel_color::getColor(Vel_color::Role::Accent);
    return Vel_icon_lib::getIcon(id, Vel_color::getColor(Vel_color::Role::Text),
                                 Vel_color::getColor(Vel_color::Role::Disabled), accent, accent);
}

void paint(QPainter& painter, QAbstractButton& row, bool badge, bool checkedBar, bool highlightDot,
           Vel_color::Role normalRole)
{
    painter.setRenderHint(QPainter::Antialiasing);
    const auto [pen, mode] = button_row::look(row, true, Vel_color::getColor(normalRole));

    // Shrinks to the text but never grows past what the layout gave: the
    // resize handling offers the text as tool tip then.
    const int fitted = button_row::fittedWidth(row, badge);
    if (row.width() > fitted)
        row.resize(fitted, row.height());
    const int h = row.height();
    painter.fillRect(row.rect(), Vel_color::getColor(Vel_color::Role::Background));
    if (checkedBar && row.isChecked())
        painter.fillRect(QRect(0, 0, 3, h), pen);
    // The text gets its full fitted width even when the row is narrower: a fitted width of 145
    // less the padding of 45 leaves 100.
    button_row::paintIconAndText(painter, row, row.icon(), mode, QIcon::Off, pen, row.text(),
                                 fitted - button_row::text_padding);
    if (highlightDot)
        paintHighlightDot(painter, h);
    paintKeyboardFocus(painter, row);
}

// For a row of 35 px the integer sum is (22 * 7) / 8 = 19, so the disc covers y 19 to 24, below
// the middle. The painter is left with an orange pen and brush.
void paintHighlightDot(QPainter& painter, int rowHeight)
{
    const QColor orange = Vel_color::getColor(Vel_color::Role::Orange);
    painter.setPen(orange);
    painter.setBrush(orange);
    // A 6 px disc on the pixels x 19 to 24: radius 2.5 plus the half-pixel pen.
    painter.drawEllipse(QRectF(19.5, ((rowHeight - 13) * 7) / 8 + 0.5, 5, 5));
}

} // namespace Vel_widgets::tool_row

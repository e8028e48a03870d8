/*
 * Gives button-like rows their common size, state colours and drawing. setUp prepares a row once;
 * after a resize, fitToText compares its width with fittedWidth and trims any surplus. look picks
 * the pen and icon mode that a caller can hand to paintIconAndText.
 */
#include "vel_widgets/controls/vel_button_row.h"

#include "vel_widgets/theme/vel_color.h"
#include "vel_widgets/theme/vel_font.h"
#include "vel_widgets/theme/vel_paint.h"

#include <QAbstractButton>
#include <QPainter>
#include <QWidget>

namespace Vel_widgets::button_row {

void setUp(QWidget& row)
{
    row.setFixedHeight(row_height);
    // Follows the height setting, since takeParentWidth keeps the height the row has at that
    // moment.
    takeParentWidth(row);
    row.setFont(kitFont());
    row.setStyleSheet(QString());
    row.setToolTip(QString());
}

void takeParentWidth(QWidget& row)
{
    const QWidget* parent = row.parentWidget();
    row.resize(parent ? parent->width() : row.width(), row.height());
}

int fittedWidth(const QWidget& row, bool badge)
{
    // Read as a Qt property because a plain QWidget has no text(). A row without that property
    // counts as empty and gets the padding alone.
    const QString text = row.property("text").toString();
    return textWidth(row.font(), text) + text_padding + (badge ? badge_width : 0);
}

bool fitToText(QWidget& row, bool badge)
{
    const int fitted = fittedWidth(row, badge);
    if (row.width() < fitted)
        return false;
    row.setToolTip(QString());
    if (row.width() != fitted)
        row.resize(fitted, row.height());
    return true;
}

Look look(const QAbstractButton& row, bool checkedHighlights, const QColor& normal)
{
    // Disabled comes first, so hovering or checking cannot highlight a row that is out of use.
    if (!row.isEnabled())
        return {Vel_color::getColor(Vel_color::Role::Disabled), QIcon::Disabled};
    if (row.underMouse() || (checkedHighlights && row.isChecked()))
        return {Vel_color::getColor(Vel_color::Role::Accent), QIcon::Selected};
    return {normal, QIcon::Normal};
}

void paintIconAndText(QPainter& painter, const QWidget& row, const QIcon& icon, QIcon::Mode mode,
                      QIcon::State state, const QColor& pen, const QString& text, int textWidth)
{
    // Centres the icon vertically: a 35-pixel row puts it at y = (35 - 13) / 2 = 11.
    icon.paint(&painter, QRect(11, (row.height() - 13) / 2, 13, 13), Qt::AlignCenter, mode, state);
    painter.setPen(pen);
    painter.drawText(QRect(text_left, 2, textWidth, 30), Qt::AlignLeft | Qt::AlignVCenter, text);
}

} // namespace Vel_widgets::button_row

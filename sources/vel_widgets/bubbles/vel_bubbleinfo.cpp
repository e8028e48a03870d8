/*
 * Shows one text that the bubble paints itself. An empty child widget takes the text's measured
 * size, the layout turns that into the bubble's size, and painting draws into the room so
 * reserved.
 */
#include "vel_widgets/bubbles/vel_bubbleinfo.h"

#include "vel_widgets/theme/vel_color.h"
#include "vel_widgets/theme/vel_font.h"

#include <QFontMetrics>
#include <QPainter>

namespace Vel_widgets {

Vel_bubbleinfo::Vel_bubbleinfo(QWidget* anchor)
    : Vel_bubblebox(anchor, RightOfAnchor), textArea(new QWidget(this))
{
    // Only reserves the text's room in the layout; the bubble draws the text.
    textArea->setStyleSheet(QStringLiteral("background: none;border:none;"));
    addWidget(textArea);
    setFont(kitFont());
}

void Vel_bubbleinfo::setText(const QString& newText)
{
    text = newText;
    textArea->setFixedSize(QFontMetrics(font()).boundingRect(text).size());
    fitToContent();
    update();
}

void Vel_bubbleinfo::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    clearAndFitShape(painter);
    paintBody(painter, Vel_color::getColor(Vel_color::Role::Accent));
    const int w = width();
    const int h = height();
    painter.setPen(Vel_color::getColor(Vel_color::Role::TextOnAccent));
    // 23 and 10 are the left and top margins the base sets for RightOfAnchor, so the text lands
    // over textArea.
    painter.drawText(QRect(23, 10, w - 23, h - 20), text);
}

} // namespace Vel_widgets

/*
 * Paints a rising edge with a dashed threshold line and a voltage label. The setters only keep
 * their value and request a repaint; paintEvent() then takes the label from the threshold, while
 * the edge and the line follow from the widget's size alone.
 */
#include "highlevel/mainwindow/devicepopups/vt7g_threshold_schema.h"

#include "global/textformat/engineering_notation.h"
#include "vel_widgets/theme/vel_color.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

using Vel_widgets::Vel_color;

VT7GthresholdSchema::VT7GthresholdSchema(QWidget* parent) : QWidget(parent)
{
    setFixedSize(side, side);
    // Small enough for "Logic 1" in its 50 px box.
    QFont small(QStringLiteral("Segoe UI"));
    small.setPixelSize(11);
    setFont(small);
}

void VT7GthresholdSchema::setRange(int minimum, int maximum)
{
    minimum_ = minimum;
    maximum_ = maximum;
    update();
}

void VT7GthresholdSchema::setThreshold(int millivolts)
{
    threshold_ = millivolts;
    update();
}

QString VT7GthresholdSchema::thresholdText() const
{
    // Millivolts become volts before formatting: 1650 is passed on as 1.65.
    return QString::fromStdString(engineering_notation(threshold_ / 1000.0, 4).text) + QStringLiteral("V");
}

void VT7GthresholdSchema::paintEvent(QPaintEvent*)
{
    const int w = width();
    const int h = height();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.fillRect(rect(), Vel_color::getColor(Vel_color::Role::Background));

    // Low level, a 10 px rising edge in the middle, high level.
    painter.setPen(QPen(Vel_color::getColor(Vel_color::Role::Text), 1));
    painter.setBrush(Qt::NoBrush);
    // Painter y grows downwards, so h - 5 is the low level. At 150 px the edge runs from (5,145)
    // to (70,145), up to (80,5) and on to (145,5).
    QPainterPath edge(QPointF(5, h - 5));
    edge.lineTo(w / 2 - 5, h - 5);
    edge.lineTo(w / 2 + 5, 5);
    edge.lineTo(w - 5, 5);
    painter.drawPath(edge);
    painter.drawText(QRect(w - 50, 5, 50, 20), 0, tr("Logic 1"));
    painter.drawText(QRect(5, h - 25, 100, 20), 0, tr("Logic 0"));

    const QPen dashed(Vel_color::getColor(Vel_color::Role::Orange), 1.0, Qt::DashLine, Qt::SquareCap,
                      Qt::BevelJoin);
    painter.setPen(dashed);
    painter.drawLine(QPointF(5, h / 2), QPointF(w - 5, h / 2));

    const QString text = thresholdText();
    // The measured width puts the end of the label at the right border. At 150 px its box starts
    // at y = 77, just below the line at 75, and it keeps the line's colour.
    const int textWidth = QFontMetrics(font()).horizontalAdvance(text);
    painter.drawText(QRect(w - textWidth, (h - 1) / 2 + 3, textWidth, 20), 0, text);
}

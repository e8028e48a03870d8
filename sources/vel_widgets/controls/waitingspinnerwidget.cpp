#include "vel_widgets/controls/waitingspinnerwidget.h"

#include <QPainter>

WaitingSpinnerWidget::WaitingSpinnerWidget(QWidget* parent, bool centerOnParent,
                                           bool disableParentWhenSpinning)
    : QWidget(parent), centerOnParent(centerOnParent), disableParentWhenSpinning(disableParentWhenSpinning)
{
    const int side = 2 * (inner_radius_px + bar_length_px) + 2;
    setFixedSize(side, side);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    timer.setInterval(step_ms);
    connect(&timer, &QTimer::timeout, this, &WaitingSpinnerWidget::rotate);
    hide();
}

void WaitingSpinnerWidget::start()
{
    placeOnParent();
    spinning = true;
    show();
    raise();
    if (disableParentWhenSpinning && parentWidget())
        parentWidget()->setEnabled(false);
    timer.start();
    currentBar = 0;
}

void WaitingSpinnerWidget::stop()
{
    spinning = false;
    hide();
    if (disableParentWhenSpinning && parentWidget())
        parentWidget()->setEnabled(true);
    timer.stop();
    currentBar = 0;
}

void WaitingSpinnerWidget::setColor(const QColor& color)
{
    barColor = color;
    update();
}

void WaitingSpinnerWidget::rotate()
{
    currentBar = (currentBar + 1) % bar_count;
    update();
}

void WaitingSpinnerWidget::placeOnParent()
{
    if (centerOnParent && parentWidget())
        move((parentWidget()->width() - width()) / 2, (parentWidget()->height() - height()) / 2);
}

void WaitingSpinnerWidget::paintEvent(QPaintEvent*)
{
    placeOnParent();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(width() / 2.0, height() / 2.0);
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < bar_count; ++i) {
        // The leading bar is solid, the ones behind it fade out.
        const int age = (currentBar - i + bar_count) % bar_count;
        QColor c = barColor;
        c.setAlphaF(1.0 - 0.8 * age / (bar_count - 1));
        painter.save();
        painter.rotate(360.0 * i / bar_count);
        painter.setBrush(c);
        painter.drawRoundedRect(QRectF(inner_radius_px, -bar_width_px / 2.0, bar_length_px, bar_width_px),
                                bar_width_px / 2.0, bar_width_px / 2.0);
        painter.restore();
    }
}

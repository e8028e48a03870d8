/*
 * Animates a ring of bars by repainting it with a different brightest bar at each timer tick.
 * rotate() advances counter and requests a repaint; paintEvent() turns each bar's distance from
 * counter into an opacity through lineColor(). Speed and number of bars together set the timer
 * interval, while inner radius and bar length set the widget's fixed size. start() and stop()
 * switch the timer, the visibility and, if asked for, the parent's enabled state together.
 */
#include "vel_widgets/controls/waitingspinnerwidget.h"

#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <cmath>

WaitingSpinnerWidget::WaitingSpinnerWidget(QWidget* parent, bool centerOnParent,
                                           bool disableParentWhenSpinning)
    : QWidget(parent), centerOnParent(centerOnParent), disableParentWhenSpinning(disableParentWhenSpinning)
{
    initialize();
}

WaitingSpinnerWidget::WaitingSpinnerWidget(Qt::WindowModality modality, QWidget* parent, bool centerOnParent,
                                           bool disableParentWhenSpinning)
    : QWidget(parent, Qt::Dialog | Qt::FramelessWindowHint), centerOnParent(centerOnParent),
      disableParentWhenSpinning(disableParentWhenSpinning)
{
    initialize();
    // A modality takes effect when a window is shown, so it is set while initialize() has left the
    // widget hidden.
    setWindowModality(modality);
    setAttribute(Qt::WA_TranslucentBackground);
}

void WaitingSpinnerWidget::initialize()
{
    // The timer must exist before updateTimer() sets its interval.
    timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, &WaitingSpinnerWidget::rotate);
    updateSize();
    updateTimer();
    // An explicit hide keeps a child spinner from appearing along with its parent; start() has to
    // show it.
    hide();
}

void WaitingSpinnerWidget::start()
{
    // Placed before it is shown, so it does not appear at an old position first.
    updatePosition();
    spinning = true;
    show();
    if (parentWidget() && disableParentWhenSpinning)
        parentWidget()->setEnabled(false);
    // A second start() while running leaves counter alone, so the ring does not jump back to bar
    // 0.
    if (!timer->isActive()) {
        timer->start();
        counter = 0;
    }
}

void WaitingSpinnerWidget::stop()
{
    spinning = false;
    hide();
    if (parentWidget() && disableParentWhenSpinning)
        parentWidget()->setEnabled(true);
    if (timer->isActive()) {
        timer->stop();
        counter = 0;
    }
}

void WaitingSpinnerWidget::setColor(const QColor& color)
{
    spinnerColor = color;
}

void WaitingSpinnerWidget::setRoundness(double roundness)
{
    spinnerRoundness = std::max(0.0, std::min(100.0, roundness));
}

void WaitingSpinnerWidget::setMinimumTrailOpacity(double percent)
{
    spinnerMinimumTrailOpacity = percent;
}

void WaitingSpinnerWidget::setTrailFadePercentage(double percent)
{
    spinnerTrailFadePercentage = percent;
}

void WaitingSpinnerWidget::setRevolutionsPerSecond(double revolutions)
{
    // The timer interval divides by it.
    if (!(revolutions > 0))
        return;
    spinnerRevolutionsPerSecond = revolutions;
    updateTimer();
}

void WaitingSpinnerWidget::setNumberOfLines(int lines)
{
    if (lines <= 0)
        return;
    spinnerNumberOfLines = lines;
    // The old index could lie beyond the new number of bars.
    counter = 0;
    updateTimer();
}

void WaitingSpinnerWidget::setLineLength(int length)
{
    spinnerLineLength = length;
    updateSize();
}

void WaitingSpinnerWidget::setLineWidth(int width)
{
    spinnerLineWidth = width;
    updateSize();
}

void WaitingSpinnerWidget::setInnerRadius(int radius)
{
    spinnerInnerRadius = radius;
    updateSize();
}

void WaitingSpinnerWidget::rotate()
{
    ++counter;
    if (counter >= spinnerNumberOfLines)
        counter = 0;
    update();
}

// The square just holds the ring's diameter: with radius 10 and length 10 the side is 40. The bar
// width is not counted.
void WaitingSpinnerWidget::updateSize()
{
    const int side = (spinnerInnerRadius + spinnerLineLength) * 2;
    setFixedSize(side, side);
}

void WaitingSpinnerWidget::updateTimer()
{
    // One revolution takes one tick per bar. The defaults give 1000 / (20 * 1.5708) = 31.83, cut
    // to 31 ms.
    const double interval_ms = 1000.0 / (spinnerNumberOfLines * spinnerRevolutionsPerSecond);
    timer->setInterval(static_cast<int>(interval_ms));
}

void WaitingSpinnerWidget::updatePosition()
{
    // For a child, these are coordinates inside the parent: a 40 pixel spinner in a 200 by 100
    // parent goes to (80, 30).
    if (parentWidget() && centerOnParent)
        move(parentWidget()->width() / 2 - width() / 2, parentWidget()->height() / 2 - height() / 2);
}

QColor WaitingSpinnerWidget::lineColor(int distance, int lines, double trailFadePercentage,
                                       double minimumTrailOpacity, const QColor& color)
{
    QColor shade = color;
    if (distance == 0)
        return shade;
    const double minimum_alpha = minimumTrailOpacity / 100.0;
    // The last distance that still fades. 20 bars and 80 percent give 19 * 0.8 = 15.2, rounded up
    // to 16; bars 17 to 19 steps behind get the minimum opacity.
    const int threshold = static_cast<int>(std::ceil((lines - 1) * trailFadePercentage / 100.0));
    if (distance > threshold) {
        shade.setAlphaF(minimum_alpha);
        return shade;
    }
    // Dividing by threshold + 1 keeps the last fading bar above the minimum. With an opaque
    // colour, threshold 16 and minimum 0.031, a step is about 0.057 and distance 16 still has
    // about 0.088.
    const double step = (color.alphaF() - minimum_alpha) / (threshold + 1);
    const double alpha = color.alphaF() - distance * step;
    shade.setAlphaF(alpha <= 0.0 ? 0.0 : std::min(alpha, 1.0));
    return shade;
}

void WaitingSpinnerWidget::paintEvent(QPaintEvent*)
{
    // Repeated at every paint, so a running spinner follows a parent that changes size.
    updatePosition();
    QPainter painter(this);
    // Over what lies beneath: only the bars are drawn.
    painter.fillRect(rect(), Qt::transparent);
    painter.setRenderHint(QPainter::Antialiasing);
    if (counter >= spinnerNumberOfLines)
        counter = 0;
    painter.setPen(Qt::NoPen);

    const int centre = spinnerInnerRadius + spinnerLineLength;
    for (int i = 0; i < spinnerNumberOfLines; ++i) {
        // Each bar starts again from the unrotated system; without save and restore the turns
        // would add up.
        painter.save();
        painter.translate(centre, centre);
        painter.rotate(360.0 * i / spinnerNumberOfLines);
        painter.translate(spinnerInnerRadius, 0);
        // Bars after the brightest one wrap round the ring: counter 2 and bar 5 of 20 give -3,
        // hence 17 steps behind.
        int distance = counter - i;
        if (distance < 0)
            distance += spinnerNumberOfLines;
        painter.setBrush(lineColor(distance, spinnerNumberOfLines, spinnerTrailFadePercentage,
                                   spinnerMinimumTrailOpacity, spinnerColor));
        painter.drawRoundedRect(QRect(0, -(spinnerLineWidth / 2), spinnerLineLength, spinnerLineWidth),
                                spinnerRoundness, spinnerRoundness, Qt::RelativeSize);
        painter.restore();
    }
}

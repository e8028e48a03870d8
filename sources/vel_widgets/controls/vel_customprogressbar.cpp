/*
 * Forwards a widget's progress settings and painting to the member d, which holds the state.
 * Incoming qreal numbers are first brought into the int range, then handed on. Repaint requests
 * come back the other way, through the update signal of d.
 */
#include "vel_widgets/controls/vel_customprogressbar.h"

#include <QPainter>

#include <cmath>
#include <limits>

namespace Vel_widgets {

namespace {

// Converting a double outside the int range is undefined: clamp first.
int truncatedToInt(qreal v)
{
    // Must come before the comparisons: NaN fails both of them and would reach the cast, which is
    // undefined for it.
    if (std::isnan(v))
        return 0;
    constexpr qreal lowest = std::numeric_limits<int>::min();
    constexpr qreal highest = std::numeric_limits<int>::max();
    if (v <= lowest)
        return std::numeric_limits<int>::min();
    if (v >= highest)
        return std::numeric_limits<int>::max();
    // Drops the fraction toward zero: 2.9 becomes 2 and -2.9 becomes -2.
    return static_cast<int>(v);
}

} // namespace

Vel_customprogressbar::Vel_customprogressbar(QWidget* parent) : QWidget(parent), d(this)
{
    setFixedHeight(20);
    d.resetColorBack();
    d.resetColorProgress();
    d.resetColorBorder();
    d.resetColorText();
    // QWidget::update is overloaded, so the version without arguments has to be picked by name for
    // the connection.
    connect(&d, &VelProgressBarPrivate::update, this, qOverload<>(&QWidget::update));
}

void Vel_customprogressbar::setRange(qreal min, qreal max)
{
    d.setRange(truncatedToInt(min), truncatedToInt(max));
}

void Vel_customprogressbar::setMinimum(qreal min)
{
    d.setMinimum(truncatedToInt(min));
}

void Vel_customprogressbar::setMaximum(qreal max)
{
    d.setMaximum(truncatedToInt(max));
}

void Vel_customprogressbar::setValue(qreal val)
{
    d.setValue(truncatedToInt(val));
}

void Vel_customprogressbar::setIndefinite(bool enabled)
{
    d.setBusyEnabled(enabled);
}

void Vel_customprogressbar::setTextVisible(bool visible)
{
    d.setTextVisible(visible);
}

void Vel_customprogressbar::setTextCenter(bool movable)
{
    d.setTextCenter(movable);
}

void Vel_customprogressbar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Always the whole bar: a partial exposure must not squeeze it into the exposed strip.
    d.paint(&painter, rect());
    painter.end();
}

} // namespace Vel_widgets

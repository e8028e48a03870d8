/*
 * Paints a horizontal bar cut into coloured shares and can move the shares to new values over
 * several frames. An animated change takes two steps: setters called with animate store a target,
 * then startAnimate() records the starting values and runs the timer. The timer merely requests
 * repaints; paintEvent() advances the angle, so painting drives the animation. paintEvent() also
 * sets barRect, which percentToX() and drawSections() use as the last paint left it.
 */
#include "vel_widgets/custom/velmemoryusage.h"

#include <QCursor>
#include <QDebug>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {
constexpr double pi = 3.14159265358979323846;
constexpr double animation_step = pi / 8;
// Eight steps from pi/2 end at 3pi/2; the tolerance absorbs the sum's rounding.
constexpr double animation_end = 1.5 * pi - 1e-9;
} // namespace

VelMemoryUsage::VelMemoryUsage(QWidget* parent) : QWidget(parent)
{
    // Without tracking, move events arrive only while a button is held, and the tool tip could not
    // follow the pointer.
    setMouseTracking(true);
    setFixedHeight(24);
    setMinimumWidth(54);
    timer.setInterval(frame_ms);
    connect(&timer, &QTimer::timeout, this, qOverload<>(&QWidget::update));
}

// Stored percentages are not recalculated; the range counts for later setSectionValue() calls.
void VelMemoryUsage::setRange(int newMinimum, int newMaximum)
{
    minimum = newMinimum;
    maximum = newMaximum;
}

bool VelMemoryUsage::addSection(const QString& key, const QString& text, const QColor& color,
                                const QString& valueText)
{
    // A known key is refused and its section stays as it was.
    if (sections.contains(key))
        return false;
    MemoryUsageSection section;
    section.color = color;
    section.text = text;
    section.valueText = valueText;
    sections.insert(key, section);
    update();
    return true;
}

bool VelMemoryUsage::setSectionValue(const QString& key, int value, bool animate)
{
    if (!sections.contains(key) || value < minimum || value > maximum)
        return false;
    // An empty range has no shares to give.
    const double range = double(maximum) - double(minimum);
    if (range <= 0)
        return false;
    // With a range of 100 to 300, the value 150 becomes 50 * 100 / 200 = 25 percent.
    const double share = (double(value) - double(minimum)) * 100.0 / range;
    return setSectionPercent(key, static_cast<qint8>(std::round(share)), animate);
}

bool VelMemoryUsage::setSectionPercent(const QString& key, qint8 percent, bool animate)
{
    auto it = sections.find(key);
    if (it == sections.end())
        return false;
    const quint8 p = static_cast<quint8>(std::clamp<int>(percent, 0, 100));
    // Only the target changes here; the bar shows it after startAnimate(), or after
    // stopAnimate(true).
    if (animate) {
        it->target = p;
    } else {
        it->percent = p;
        update();
    }
    return true;
}

bool VelMemoryUsage::setSectionText(const QString& key, const QString& text)
{
    auto it = sections.find(key);
    if (it == sections.end())
        return false;
    it->text = text;
    update();
    return true;
}

bool VelMemoryUsage::setSectionValueText(const QString& key, const QString& valueText)
{
    auto it = sections.find(key);
    if (it == sections.end())
        return false;
    it->valueText = valueText;
    update();
    return true;
}

quint8 VelMemoryUsage::getSectionPercent(const QString& key) const
{
    auto it = sections.find(key);
    return it == sections.end() ? 0 : it->percent;
}

void VelMemoryUsage::setUnusedText(const QString& text)
{
    unusedText = text;
    update();
}

// The unused text survives a clear.
void VelMemoryUsage::clear()
{
    minimum = 0;
    maximum = 100;
    sections.clear();
    update();
}

void VelMemoryUsage::startAnimate()
{
    for (MemoryUsageSection& section : sections)
        section.start = static_cast<qint8>(section.percent);
    // A widget with no visible region gets no paint events, so the angle would never advance; the
    // targets are applied at once instead.
    const bool hidden = visibleRegion().isEmpty();
    qDebug() << "VISIBLE REGION" << (hidden ? "true" : "false");
    if (!hidden) {
        animating = true;
        angle = pi / 2;
        timer.start();
    } else {
        stopAnimate(true);
    }
}

// With finish false the sections keep their earlier percentages and the targets stay pending.
void VelMemoryUsage::stopAnimate(bool finish)
{
    timer.stop();
    animating = false;
    if (finish) {
        for (MemoryUsageSection& section : sections)
            section.percent = section.target;
    }
}

// Maps a share to a pixel column, limiting it to 0 to 100. For a bar from 2 to 101, 25 percent
// gives 2 + 100 * 25 / 100 = 27.
int VelMemoryUsage::percentToX(int percent) const
{
    if (percent <= 0)
        return barRect.left();
    const int width = barRect.right() - barRect.left() + 1;
    return barRect.left() + (width * std::min(percent, 100)) / 100;
}

namespace {

// A label wider than its area is left out, not cut.
void drawLabel(QPainter* painter, const QRect& area, const QString& label)
{
    if (painter->fontMetrics().horizontalAdvance(label) <= area.width())
        painter->drawText(area, Qt::AlignCenter, label);
}

} // namespace

void VelMemoryUsage::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(Qt::NoPen);
    painter.setBrush(backgroundColor);
    barRect = rect().adjusted(2, 2, -2, -2);
    painter.drawRect(barRect);

    bool draw_animated = false;
    if (animating) {
        // The angle moves before drawing, so the first frame already differs from the start. After
        // eight frames the next paint ends the animation and draws the final percentages.
        if (angle < animation_end) {
            angle += animation_step;
            draw_animated = true;
        } else {
            stopAnimate(true);
        }
    }

    paintSections(&painter, draw_animated);
}

void VelMemoryUsage::drawSections(QPainter* painter)
{
    paintSections(painter, false);
}

void VelMemoryUsage::paintSections(QPainter* painter, bool animated)
{
    const QPoint mouse = mapFromGlobal(QCursor::pos());
    QString hover_text;
    int x = barRect.left();
    int sum = 0;
    for (const MemoryUsageSection& section : sections) {
        int shown = section.percent;
        if (animated) {
            const qint8 difference = static_cast<qint8>(section.target - section.start);
            // (1 - sin) / 2 runs from 0 at pi/2 to 1 at 3pi/2, slow at both ends. From 20 to 60 at
            // angle pi it is one half: 20 + 40 / 2 = 40.
            shown =
                static_cast<int>(std::floor(section.start + difference * (1 - std::sin(angle)) / 2 + 0.5));
        }
        painter->setBrush(section.color);
        if (shown <= 0)
            continue;
        painter->setPen(Qt::NoPen);
        sum += shown;
        // Placing the end by the running sum keeps rounding errors from adding up; sections past
        // 100 percent in total are held at the bar's end.
        const int end = percentToX(std::min(sum, 100));
        // Both corners are inclusive, so neighbours share a column: the later section paints over
        // it and also wins the tool tip there.
        const QRect area(QPoint(x, barRect.top()), QPoint(end, barRect.bottom()));
        if (area.contains(mouse))
            hover_text = section.text;
        painter->fillRect(area, section.color);
        painter->setPen(Qt::black);
        drawLabel(painter, area,
                  section.valueText.isEmpty() ? QStringLiteral("%1%").arg(shown) : section.valueText);
        x = end;
    }

    const int rest = 100 - sum;
    if (rest > 0) {
        const QRect area(QPoint(x, barRect.top()), QPoint(barRect.right(), barRect.bottom()));
        // Drawn with the last section's pen: no pen, so no text, on an empty bar.
        drawLabel(painter, area, unusedText.isEmpty() ? QStringLiteral("%1%").arg(rest) : unusedText);
        if (area.contains(mouse))
            hover_text = tr("Unused");
    }

    painter->setPen(outlineColor);
    painter->setBrush(Qt::NoBrush);
    // On the bar's own border pixels.
    painter->drawRect(barRect.adjusted(0, 0, -1, -1));

    if (toolTip() != hover_text)
        setToolTip(hover_text);
}

void VelMemoryUsage::mousePressEvent(QMouseEvent* e)
{
    // Holds only when the left button is the sole button down.
    if (e->buttons() == Qt::LeftButton)
        emit clicked();
}

// Repainting is what refreshes the tool tip, since paintSections() looks up the section under the
// pointer.
void VelMemoryUsage::mouseMoveEvent(QMouseEvent*)
{
    update();
}

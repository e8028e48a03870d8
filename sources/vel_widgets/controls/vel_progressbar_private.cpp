#include "vel_widgets/controls/vel_progressbar_private.h"

#include "vel_widgets/theme/vel_paint.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {
const QColor default_back(212, 214, 204);
const QColor default_progress(90, 161, 227);
const QColor default_border(212, 214, 204);
const QColor default_text(255, 255, 255);
constexpr qreal corner_radius = 3.0;
} // namespace

VelProgressBarPrivate::VelProgressBarPrivate(QObject* parent)
    : QObject(parent), back(default_back), progress(default_progress), border(default_border),
      text(default_text)
{
    busyTicker.setInterval(busy_step_ms);
    connect(&busyTicker, &QTimer::timeout, this, &VelProgressBarPrivate::tick);
}

void VelProgressBarPrivate::setColorBack(const QColor& color)
{
    back = color;
    emit update();
}

void VelProgressBarPrivate::resetColorBack()
{
    setColorBack(default_back);
}

void VelProgressBarPrivate::setColorProgress(const QColor& color)
{
    progress = color;
    emit update();
}

void VelProgressBarPrivate::resetColorProgress()
{
    setColorProgress(default_progress);
}

void VelProgressBarPrivate::setColorBorder(const QColor& color)
{
    border = color;
    emit update();
}

void VelProgressBarPrivate::resetColorBorder()
{
    setColorBorder(default_border);
}

void VelProgressBarPrivate::setColorText(const QColor& color)
{
    text = color;
    emit update();
}

void VelProgressBarPrivate::resetColorText()
{
    setColorText(default_text);
}

void VelProgressBarPrivate::setFormat(const QString& format)
{
    if (format == textFormat)
        return;
    textFormat = format;
    emit update();
}

void VelProgressBarPrivate::resetFormat()
{
    textFormat.clear();
    emit update();
}

void VelProgressBarPrivate::setRange(int a, int b)
{
    minimumValue = std::min(a, b);
    maximumValue = std::max(a, b);
    currentValue = std::clamp(currentValue, minimumValue, maximumValue);
    emit update();
}

void VelProgressBarPrivate::setValue(int v)
{
    if (v == currentValue)
        return;
    currentValue = v;
    emit update();
}

void VelProgressBarPrivate::setTextVisible(bool visible)
{
    textVisible = visible;
    emit update();
}

void VelProgressBarPrivate::setTextCenter(bool centered)
{
    textCentered = centered;
    emit update();
}

void VelProgressBarPrivate::setBusyEnabled(bool on)
{
    if (on && !busyTicker.isActive()) {
        busyPhase = 0;
        busyTicker.start();
    } else if (!on) {
        busyTicker.stop();
    }
    emit update();
}

void VelProgressBarPrivate::tick()
{
    busyPhase = (busyPhase + 1) % (2 * busy_steps);
    emit update();
}

QString VelProgressBarPrivate::shownText() const
{
    const qint64 span = qint64(maximumValue) - minimumValue;
    const qint64 done = std::clamp<qint64>(qint64(currentValue) - minimumValue, 0, span);
    const qint64 percent = span > 0 ? (done * 100) / span : 0;
    QString shown = textFormat;
    shown.replace(QLatin1String("%p"), QString::number(percent));
    shown.replace(QLatin1String("%v"), QString::number(currentValue));
    shown.replace(QLatin1String("%m"), QString::number(maximumValue));
    return shown;
}

void VelProgressBarPrivate::paint(QPainter* p, const QRect& r) const
{
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRectF frame = Vel_widgets::crispOutline(r);
    QPainterPath outline;
    outline.addRoundedRect(frame, corner_radius, corner_radius);
    p->setPen(border);
    p->setBrush(back);
    p->drawPath(outline);
    p->setClipPath(outline);

    const qreal inner_width = frame.width();
    if (busyTicker.isActive()) {
        // A block a quarter of the bar wide sweeps back and forth.
        const qreal block = inner_width / 4;
        const int step = busyPhase < busy_steps ? busyPhase : 2 * busy_steps - busyPhase;
        const qreal x = frame.left() + (inner_width - block) * step / busy_steps;
        p->fillRect(QRectF(x, frame.top(), block, frame.height()), progress);
        p->restore();
        return;
    }

    const qint64 span = qint64(maximumValue) - minimumValue;
    const qint64 done = std::clamp<qint64>(qint64(currentValue) - minimumValue, 0, span);
    const qreal share = span > 0 ? qreal(done) / qreal(span) : 0.0;
    const QRectF filled(frame.left(), frame.top(), inner_width * share, frame.height());
    p->fillRect(filled, progress);

    if (textVisible) {
        const QString shown = shownText();
        const int shown_width = QFontMetrics(p->font()).horizontalAdvance(shown) + 8;
        if (textCentered) {
            p->setPen(text);
            p->drawText(frame, Qt::AlignCenter, shown);
        } else if (filled.width() >= shown_width) {
            // Inside the progress, at its end.
            p->setPen(text);
            p->drawText(filled.adjusted(0, 0, -4, 0), Qt::AlignRight | Qt::AlignVCenter, shown);
        } else {
            // Just after the progress, darker than it so it reads on the background.
            p->setPen(progress.darker(170));
            p->drawText(QRectF(filled.right() + 4, frame.top(), inner_width, frame.height()),
                        Qt::AlignLeft | Qt::AlignVCenter, shown);
        }
    }
    p->restore();
}

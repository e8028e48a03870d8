/*
 * Holds a progress bar's range, value, format and colours and draws them on the painter handed to
 * paint(). A change to these emits update() and draws nothing itself. In busy mode the worker
 * thread's positions arrive through setBusyValue(), and the sign of busyPosition decides whether
 * paint() draws the sweeping block or the filled share with its text. Both divide by the span of
 * the range, so an empty range is ruled out first.
 */
#include "vel_widgets/controls/vel_progressbar_private.h"

#include "vel_widgets/controls/vel_progressbar_thread.h"
#include "vel_widgets/theme/vel_paint.h"

#include <QFontMetrics>
#include <QImage>
#include <QPaintDevice>
#include <QPainter>

#include <algorithm>

namespace {
const QColor default_back(212, 214, 204);
const QColor default_progress(90, 161, 227);
const QColor default_border(212, 214, 204);
const QColor default_text(255, 255, 255);
constexpr double busy_block_share = 0.3;
} // namespace

VelProgressBarPrivate::VelProgressBarPrivate(QObject* parent)
    : QObject(parent), thread(new VelProgressBarThread(this))
{
    // The signal is emitted in the worker's run(), while this object belongs to the thread that
    // made it, so Qt queues the call: busyPosition is written in that thread and needs no lock.
    connect(thread, &VelProgressBarThread::valueBusyChanged, this, &VelProgressBarPrivate::setBusyValue);
    thread->abort();
    resetColorBack();
    resetColorBorder();
    resetColorProgress();
    resetColorText();
}

VelProgressBarPrivate::~VelProgressBarPrivate()
{
    // The thread is also a child object, but ~QObject would delete it only after this class's
    // members are gone. Deleting it here ends the loop first and takes it off the child list, so
    // it is not deleted twice.
    delete thread;
}

void VelProgressBarPrivate::setColorBack(const QColor& color)
{
    back = color;
    emit backColorChanged();
    emit update();
}

void VelProgressBarPrivate::resetColorBack()
{
    setColorBack(default_back);
}

void VelProgressBarPrivate::setColorProgress(const QColor& color)
{
    progress = color;
    emit progressColorChanged();
    emit update();
}

void VelProgressBarPrivate::resetColorProgress()
{
    setColorProgress(default_progress);
}

void VelProgressBarPrivate::setColorBorder(const QColor& color)
{
    border = color;
    emit borderColorChanged();
    emit update();
}

void VelProgressBarPrivate::resetColorBorder()
{
    setColorBorder(default_border);
}

void VelProgressBarPrivate::setColorText(const QColor& color)
{
    text = color;
    emit textColorChanged();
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
    triggerUpdate();
}

void VelProgressBarPrivate::resetFormat()
{
    textFormat = QString();
    triggerUpdate();
}

bool VelProgressBarPrivate::isBusyEnabled() const
{
    return thread->isWorking();
}

void VelProgressBarPrivate::setBusyEnabled(bool enabled)
{
    if (enabled)
        thread->launch();
    else
        thread->abort();
}

void VelProgressBarPrivate::setRange(int min, int max)
{
    // std::clamp needs its bounds in order, so the two are sorted first. With 0 ... 100 and value
    // 40, setMinimum(150) gives the range 100 ... 150 and pulls the value up to 100.
    minimumValue = std::min(min, max);
    maximumValue = std::max(min, max);
    currentValue = std::clamp(currentValue, minimumValue, maximumValue);
    emit update();
}

void VelProgressBarPrivate::setMinimum(int min)
{
    setRange(min, maximumValue);
}

void VelProgressBarPrivate::setMaximum(int maximum)
{
    setRange(minimumValue, maximum);
}

void VelProgressBarPrivate::setValue(int val)
{
    if (val == currentValue)
        return;
    currentValue = val;
    emit update();
}

void VelProgressBarPrivate::setTextVisible(bool visible)
{
    textVisible = visible;
    emit update();
}

void VelProgressBarPrivate::setTextCenter(bool center)
{
    textCentered = center;
    emit update();
}

void VelProgressBarPrivate::setBusyValue(int val)
{
    busyPosition = val;
    emit update();
}

bool VelProgressBarPrivate::isLightColor(QColor color)
{
    // The three channels add up to 765 at most, so 384 is about the middle. The default background
    // gives 212 + 214 + 204 = 630 and counts as light.
    return color.red() + color.green() + color.blue() > 384;
}

bool VelProgressBarPrivate::isDarkColor(QColor color)
{
    return !isLightColor(color);
}

void VelProgressBarPrivate::triggerUpdate()
{
    emit update();
}

qint64 VelProgressBarPrivate::percentOf(int value) const
{
    // Callers rule out an empty range first. The division drops the fraction: 2 in 0 ... 3 gives
    // 200 / 3 = 66.
    return (qint64(value) - minimumValue) * 100 / (qint64(maximumValue) - minimumValue);
}

QString VelProgressBarPrivate::valueText(int value) const
{
    if (emptyRange())
        return QString();
    QString shown = textFormat;
    shown.replace(QLatin1String("%v"), QString::number(value));
    shown.replace(QLatin1String("%p"), QString::number(percentOf(value)));
    shown.replace(QLatin1String("%m"), QString::number(qint64(maximumValue) - minimumValue + 1));
    return shown;
}

QString VelProgressBarPrivate::compactText(int value) const
{
    if (emptyRange())
        return QString();
    QString shown = textFormat;
    // The last marker found in this order wins, wherever it stands in the format: "%v (%p%)" at 40
    // in 0 ... 100 gives "40%", and with "%m" added it gives "101". A format without markers comes
    // back whole.
    if (textFormat.contains(QLatin1String("%v")))
        shown = QString::number(value);
    if (textFormat.contains(QLatin1String("%p")))
        shown = QString::number(percentOf(value)) + QLatin1Char('%');
    if (textFormat.contains(QLatin1String("%m")))
        shown = QString::number(qint64(maximumValue) - minimumValue + 1);
    return shown;
}

void VelProgressBarPrivate::drawBackground(QPainter* p, const QRectF& rect)
{
    QPen pen(border, 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
    p->setPen(pen);
    p->setBrush(back);
    // Half a pixel inwards: the 1 px outline stays sharp and whole.
    p->drawRect(rect.adjusted(0.5, 0.5, -0.5, -0.5));
}

void VelProgressBarPrivate::drawBusy(QPainter* p, const QRectF& rect)
{
    if (emptyRange())
        return;
    p->setPen(Qt::NoPen);
    p->setBrush(progress);
    const qint64 width = qint64(rect.width());
    qint64 block = qint64(busy_block_share * rect.width());
    if (block < 0)
        block = 1;
    // For 0 ... 100 and a width of 200 the block is 60 wide. Position 50 starts it at 100;
    // position 80 starts it at 160, where 160 + 60 runs 20 over, so 20 are drawn at the left and
    // 40 at the right.
    const qint64 position =
        (qint64(busyPosition) - minimumValue) * width / (qint64(maximumValue) - minimumValue);
    if (position + block > width) {
        // The part that runs over the right end comes back in at the left.
        p->drawRect(QRectF(rect.x(), rect.y(), double(position + block - width - rect.x()), rect.height()));
        p->drawRect(QRectF(double(position), rect.y(), double(width - position), rect.height()));
    } else {
        p->drawRect(QRectF(double(position), rect.y(), double(block), rect.height()));
    }
}

void VelProgressBarPrivate::drawProgress(QPainter* p, const QRectF& rect, int value)
{
    QRectF filled(rect.x(), rect.y(), 0, rect.height());
    if (!emptyRange()) {
        // Computed in double, then cut to a whole pixel: 33 in 0 ... 100 over a width of 150 gives
        // 49.5 and ends at 49.
        const double end =
            (double(value) - minimumValue) * rect.width() / (double(maximumValue) - minimumValue);
        // A value outside the range fills nothing or everything.
        const double x_end = std::clamp(double(qint64(end)), rect.x(), rect.x() + rect.width());
        filled.setWidth(x_end - rect.x());
        p->setPen(Qt::NoPen);
        p->setBrush(progress);
        p->drawRect(filled);
    }
    drawText(p, rect, filled, currentValue);
}

void VelProgressBarPrivate::drawText(QPainter* p, const QRectF& rect, const QRectF& filled, int value)
{
    if (!textVisible)
        return;
    const QString shown = valueText(value);
    if (shown.isEmpty())
        return;
    p->setPen(text);
    const QFontMetrics metrics(p->font());
    if (textCentered) {
        // With the default colours both are light: the text is drawn in black over the whole bar,
        // then again in white clipped to the filled part, so a letter that crosses the edge
        // changes colour there.
        if (isLightColor(back) == isLightColor(text)) {
            // Poor contrast: black or white over the background, the text
            // colour over the filled part.
            p->setPen(isLightColor(back) ? Qt::black : Qt::white);
            p->drawText(rect, Qt::AlignCenter, shown);
            p->setClipRect(filled);
        }
        p->setPen(text);
        p->drawText(rect, Qt::AlignCenter, shown);
        p->setClipRect(rect);
        return;
    }
    const int alignment = Qt::AlignRight | Qt::AlignHCenter | Qt::AlignVCenter;
    // Uncentred text stays inside the filled part: the full text if it is narrower, else the short
    // form, else none, so a bar near its minimum shows no text.
    if (filled.width() > metrics.horizontalAdvance(shown)) {
        p->drawText(filled, alignment, shown);
        return;
    }
    const QString compact = compactText(currentValue);
    if (filled.width() > metrics.horizontalAdvance(compact))
        p->drawText(filled, alignment, compact);
}

void VelProgressBarPrivate::paint(QPainter* p, const QRect& rect)
{
    // Drawn at the device's pixel density, so text and edges stay sharp.
    const qreal ratio = p->device() ? p->device()->devicePixelRatioF() : 1.0;
    // At a ratio of 2 a 200 x 20 bar gets 400 x 40 pixels, while the painter still works in 200 x
    // 20 units.
    QImage image(rect.size() * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        // A painter on the image starts with a font of its own, so the caller's is carried over;
        // drawText() measures with it.
        painter.setFont(p->font());
        const QRectF whole(0, 0, rect.width(), rect.height());
        drawBackground(&painter, whole);
        if (busyPosition < 0)
            drawProgress(&painter, whole, currentValue);
        else
            drawBusy(&painter, whole);
    }
    p->fillRect(rect, back);
    p->drawImage(rect, image);
}

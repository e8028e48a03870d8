#include "test_helpers.h"

#include "common/wait_serving_events.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <QWindow>
#include <QtTest/qtestspontaneevent.h>

#include <mutex>

namespace {
std::mutex captured_mutex;
QStringList captured_info;
QStringList captured_debug;
} // namespace

static void captureMessage(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    std::lock_guard<std::mutex> lock(captured_mutex);
    if (type == QtInfoMsg)
        captured_info << message;
    else if (type == QtDebugMsg)
        captured_debug << message;
}

LogCapture::LogCapture()
{
    {
        std::lock_guard<std::mutex> lock(captured_mutex);
        captured_info.clear();
        captured_debug.clear();
    }
    previous = qInstallMessageHandler(captureMessage);
}

LogCapture::~LogCapture()
{
    qInstallMessageHandler(previous);
}

QStringList LogCapture::infoLines() const
{
    std::lock_guard<std::mutex> lock(captured_mutex);
    return captured_info;
}

QStringList LogCapture::debugLines() const
{
    std::lock_guard<std::mutex> lock(captured_mutex);
    return captured_debug;
}

QImage renderWidget(QWidget* widget, qreal scale, const QColor& background)
{
    widget->ensurePolished();
    QImage image(widget->size() * scale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(background);
    widget->render(&image);
    return image;
}

QColor pixelAt(const QImage& image, int x, int y)
{
    const qreal scale = image.devicePixelRatio();
    return image.pixelColor(int(x * scale), int(y * scale));
}

bool containsColor(const QImage& image, const QColor& color, const QRect& rect)
{
    const qreal scale = image.devicePixelRatio();
    const QRect area = rect.isNull() ? QRect(QPoint(0, 0), image.size())
                                     : QRect(rect.topLeft() * scale, rect.size() * scale);
    for (int y = area.top(); y <= area.bottom() && y < image.height(); ++y) {
        for (int x = area.left(); x <= area.right() && x < image.width(); ++x) {
            if (image.pixelColor(x, y).rgb() == color.rgb() && image.pixelColor(x, y).alpha() == 255)
                return true;
        }
    }
    return false;
}

void setHovered(QWidget* widget, bool hovered)
{
    widget->setAttribute(Qt::WA_UnderMouse, hovered);
}

void pressMouse(QWidget* widget, const QPoint& pos, Qt::MouseButton button)
{
    QMouseEvent press(QEvent::MouseButtonPress, pos, widget->mapToGlobal(pos), button, button,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
}

void releaseMouse(QWidget* widget, const QPoint& pos, Qt::MouseButton button)
{
    QMouseEvent release(QEvent::MouseButtonRelease, pos, widget->mapToGlobal(pos), button, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
}

void clickMouse(QWidget* widget, const QPoint& pos, Qt::MouseButton button)
{
    pressMouse(widget, pos, button);
    releaseMouse(widget, pos, button);
}

void turnWheel(QWidget* widget, const QPoint& pos, int angle_delta)
{
    QWheelEvent wheel(QPointF(pos), QPointF(widget->mapToGlobal(pos)), QPoint(), QPoint(0, angle_delta),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    // Only wheel events from the system travel on to the parents; sendEvent
    // would clear the mark again.
    QSpontaneKeyEvent::setSpontaneous(&wheel);
    qApp->notify(widget, &wheel);
}

bool runEventLoopUntil(const std::function<bool()>& done)
{
    return test_wait::until_serving_events(done);
}

bool waitUntilExposed(QWidget* widget)
{
    return runEventLoopUntil([widget] {
        const QWindow* window = widget->window()->windowHandle();
        return window != nullptr && window->isExposed();
    });
}

#include "test_helpers.h"

#include <QPainter>

#include <mutex>

namespace {
std::mutex captured_mutex;
QStringList captured_info;
} // namespace

static void captureMessage(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type != QtInfoMsg)
        return;
    std::lock_guard<std::mutex> lock(captured_mutex);
    captured_info << message;
}

LogCapture::LogCapture()
{
    {
        std::lock_guard<std::mutex> lock(captured_mutex);
        captured_info.clear();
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

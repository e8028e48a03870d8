/*
 * Renders widgets into images, reads those images, and sends input to widgets for the tests.
 * Callers give logical coordinates, and the readers turn them into device pixels with the ratio
 * that rendering stored in the image, so one check works at different scales. Input goes through
 * the application and has been handled when the helper returns. Only the two waiting functions run
 * the event loop, for things that happen later, such as a window appearing.
 */
#include "test_helpers.h"

#include "common/text_ink.h"
#include "common/wait_serving_events.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <QWindow>
#include <QtTest/qtestspontaneevent.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

// The size is read after polishing, since the style may change it. A 50 by 35 widget at scale 2
// gives a 100 by 70 image. Filling first matters because whatever the widget leaves unpainted
// keeps the background, transparent by default.
QImage renderWidget(QWidget* widget, qreal scale, const QColor& background)
{
    widget->ensurePolished();
    QImage image(widget->size() * scale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(background);
    // A masked widget renders the part of it the mask keeps, with the top
    // left of that part at the offset given: each pixel in its own place.
    widget->render(&image, widget->mask().boundingRect().topLeft());
    return image;
}

// Fractions are cut off: x 3 at scale 1.5 reads device column 4. Outside the image the result is
// an invalid colour, which differs from any real one, so a check for inequality passes there.
QColor pixelAt(const QImage& image, int x, int y)
{
    const qreal scale = image.devicePixelRatio();
    return image.pixelColor(int(x * scale), int(y * scale));
}

// A null rect means the whole image. The right and bottom ends are cut to the image but the left
// and top are not, so rect must not start at negative coordinates.
bool containsColor(const QImage& image, const QColor& color, const QRect& rect)
{
    const qreal scale = image.devicePixelRatio();
    const QRect area = rect.isNull() ? QRect(QPoint(0, 0), image.size())
                                     : QRect(rect.topLeft() * scale, rect.size() * scale);
    for (int y = area.top(); y <= area.bottom() && y < image.height(); ++y) {
        for (int x = area.left(); x <= area.right() && x < image.width(); ++x) {
            // The colour comparison leaves out alpha, so opacity is checked separately. Otherwise
            // a faint edge pixel of the same hue would count as a match.
            if (image.pixelColor(x, y).rgb() == color.rgb() && image.pixelColor(x, y).alpha() == 255)
                return true;
        }
    }
    return false;
}

QRect inkBounds(const QImage& image, const QColor& background, const QRect& area)
{
    const qreal scale = image.devicePixelRatio();
    const QRect pixels = area.isNull() ? QRect(QPoint(0, 0), image.size())
                                       : QRect(area.topLeft() * scale, area.size() * scale);
    QRect found;
    for (int y = pixels.top(); y <= pixels.bottom() && y < image.height(); ++y) {
        for (int x = pixels.left(); x <= pixels.right() && x < image.width(); ++x) {
            // Compared with alpha, unlike in containsColor: a transparent pixel differs from an
            // opaque background and counts as ink.
            if (image.pixelColor(x, y).rgba() != background.rgba())
                found |= QRect(x, y, 1, 1);
        }
    }
    // An empty rect has its right edge at -1. Divided by scale 2 and cut to an integer that
    // becomes 0, and nothing found would turn into a box of one pixel.
    if (found.isNull())
        return found;
    return QRect(QPoint(int(found.left() / scale), int(found.top() / scale)),
                 QPoint(int(found.right() / scale), int(found.bottom() / scale)));
}

// A null area here means no pixels, not the whole image, and gives false.
bool inkIsColour(const QImage& image, const QColor& background, const QColor& colour, const QRect& area)
{
    const qreal scale = image.devicePixelRatio();
    const QRect pixels(area.topLeft() * scale, area.size() * scale);
    // Text is blended with gamma correction, so an edge pixel need not lie on
    // the straight line between the colours, but each channel lies between them.
    const auto between = [](int got, int from, int to) {
        // Allows 4 steps beyond both ends for rounding: between 64 and 255, values from 60 up are
        // accepted.
        return got >= std::min(from, to) - 4 && got <= std::max(from, to) + 4;
    };
    // Stays false when only background is met, so an area where nothing was drawn doesn't pass as
    // correctly coloured.
    bool any = false;
    for (int y = pixels.top(); y <= pixels.bottom() && y < image.height(); ++y) {
        for (int x = pixels.left(); x <= pixels.right() && x < image.width(); ++x) {
            const QColor p = image.pixelColor(x, y);
            if (p.rgb() == background.rgb())
                continue;
            any = true;
            if (!between(p.red(), background.red(), colour.red()) ||
                !between(p.green(), background.green(), colour.green()) ||
                !between(p.blue(), background.blue(), colour.blue()))
                return false;
        }
    }
    return any;
}

QColor textColour(const QImage& image, const QRect& area, const QColor& background,
                  std::initializer_list<QColor> candidates)
{
    const qreal scale = image.devicePixelRatio();
    return text_ink::nearest(image, QRect(area.topLeft() * scale, area.size() * scale), background,
                             candidates);
}

// Sets the attribute alone. No enter or leave event is sent, so handlers for those don't run and
// the caller has to render again to see a change.
void setHovered(QWidget* widget, bool hovered)
{
    widget->setAttribute(Qt::WA_UnderMouse, hovered);
}

void pressMouse(QWidget* widget, const QPoint& pos, Qt::MouseButton button)
{
    // The held buttons include the one just pressed, while for the release below they are empty:
    // Qt reports the state after the event.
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

// The native window may not exist yet when this is called, so its handle is fetched anew on each
// check. Any child widget will do, as its top-level window is what counts.
bool waitUntilExposed(QWidget* widget)
{
    return runEventLoopUntil([widget] {
        const QWindow* window = widget->window()->windowHandle();
        return window != nullptr && window->isExposed();
    });
}

#pragma once

#include "common/log_capture.h"
#include "vel_widgets/theme/vel_color.h"

#include <QColor>
#include <QImage>
#include <QStringList>
#include <QWidget>
#include <QtGlobal>

#include <functional>
#include <initializer_list>

// Puts the theme back to light when a test ends, whatever it switched to.
class ThemeGuard
{
public:
    explicit ThemeGuard(int theme) { Vel_widgets::Vel_color::instance()->setTheme(theme); }
    ~ThemeGuard() { Vel_widgets::Vel_color::instance()->setTheme(Vel_widgets::Vel_color::light_theme); }
    ThemeGuard(const ThemeGuard&) = delete;
    ThemeGuard& operator=(const ThemeGuard&) = delete;
};

// The widget painted into an image at a device pixel ratio, over a background.
QImage renderWidget(QWidget* widget, qreal scale = 1.0, const QColor& background = Qt::transparent);

// Pixel at logical coordinates of an image rendered at a scale.
QColor pixelAt(const QImage& image, int x, int y);

// Whether any pixel of the image (inside rect, logical) has this colour.
bool containsColor(const QImage& image, const QColor& color, const QRect& rect = QRect());

// Bounding box (logical coordinates) of the pixels inside area that differ
// from background; null when there are none.
QRect inkBounds(const QImage& image, const QColor& background, const QRect& area = QRect());

// Whether the pixels inside area that differ from background were all drawn
// in colour (antialiased: each channel lies between background and colour),
// and there is at least one.
bool inkIsColour(const QImage& image, const QColor& background, const QColor& colour, const QRect& area);

// Which of the candidates the text inside area (logical) was drawn in over
// background, judged for any font (common/text_ink.h); an invalid colour
// when the area holds only the background.
QColor textColour(const QImage& image, const QRect& area, const QColor& background,
                  std::initializer_list<QColor> candidates);

// Marks a widget as under the mouse, as the application does on enter.
void setHovered(QWidget* widget, bool hovered);

// Mouse and wheel events delivered through the application, as a user's are.
void pressMouse(QWidget* widget, const QPoint& pos, Qt::MouseButton button = Qt::LeftButton);
void releaseMouse(QWidget* widget, const QPoint& pos, Qt::MouseButton button = Qt::LeftButton);
void clickMouse(QWidget* widget, const QPoint& pos, Qt::MouseButton button = Qt::LeftButton);
void turnWheel(QWidget* widget, const QPoint& pos, int angle_delta);

// Runs the event loop until the condition holds (animations, repaints);
// false only when it never came.
bool runEventLoopUntil(const std::function<bool()>& done);

// Runs the event loop until the widget's window is on the screen, so that
// repaint() paints at once.
bool waitUntilExposed(QWidget* widget);

#pragma once

// What the keyboard-focus tests share: keys as the window system delivers
// them, a section header focused by clicks, and the kit's focus frame found
// on a picture's outline.

#include "user_actions.h"

#include "dock_helpers.h"

#include "vel_widgets/theme/vel_color.h"

#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QTest>

#include <cstdlib>

namespace window_test {

// The key as the window system delivers it: to the active window.
inline void key_to_active_window(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QWidget* active = QApplication::activeWindow();
    if (active != nullptr)
        QTest::keyClick(active->windowHandle(), key, modifiers);
}

// The widget's class and text, for a failure's message.
inline QString described(const QWidget& widget)
{
    const auto* button = qobject_cast<const QAbstractButton*>(&widget);
    return QString::fromLatin1(widget.metaObject()->className()) + QLatin1Char(' ') +
           (button != nullptr ? button->text() : widget.objectName());
}

inline QString picture_theme(int theme)
{
    return theme == Vel_widgets::Vel_color::light_theme ? QStringLiteral("light") : QStringLiteral("dark");
}

// The dock's section of that title in the active window, its header
// focused by two clicks, which leave the section as it was; null when that
// fails. A focus a click gave shows no frame.
inline Vel_widgets::Vel_toolbox* focus_by_click_on_header(MainWindow& w, const QString& title)
{
    Vel_widgets::Vel_toolbox* section = tools_section(w, title);
    if (section == nullptr || !activate(w))
        return nullptr;
    for (int click = 0; click < 2; ++click) {
        QTest::mouseClick(section->header(), Qt::LeftButton);
        if (!test_wait::until_serving_events([&] { return sections_settled(w.toolsPage()); }))
            return nullptr;
    }
    return QApplication::focusWidget() == section->header() ? section : nullptr;
}

// Every pixel of the picture's outline in the accent colour, each channel
// within the tolerance: the focus frame. In the window's picture a
// section's content comes through its fading effect, which may round a
// colour by one step.
inline bool outline_in_accent(const QImage& image, int tolerance = 0)
{
    const QColor accent = Vel_widgets::Vel_color::getColor(Vel_widgets::Vel_color::Role::Accent);
    const auto accent_at = [&](int x, int y) {
        const QColor seen = image.pixelColor(x, y);
        return std::abs(seen.red() - accent.red()) <= tolerance &&
               std::abs(seen.green() - accent.green()) <= tolerance &&
               std::abs(seen.blue() - accent.blue()) <= tolerance;
    };
    if (image.isNull())
        return false;
    const int right = image.width() - 1;
    const int bottom = image.height() - 1;
    for (int x = 0; x <= right; ++x) {
        if (!accent_at(x, 0) || !accent_at(x, bottom))
            return false;
    }
    for (int y = 0; y <= bottom; ++y) {
        if (!accent_at(0, y) || !accent_at(right, y))
            return false;
    }
    return true;
}

} // namespace window_test

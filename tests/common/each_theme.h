#pragma once

// Tests that look at something in both themes.

#include "vel_widgets/theme/vel_color.h"

#include <QString>

#include <gtest/gtest.h>

#include <functional>

// Runs `check` in the light theme, then in the dark one, named "light" or
// "dark" (for traces and picture names), and gives the theme in use back.
inline void in_each_theme(const std::function<void(const QString& theme)>& check)
{
    Vel_widgets::Vel_color* colours = Vel_widgets::Vel_color::instance();
    const int first_theme = colours->getTheme();
    for (const int theme : {Vel_widgets::Vel_color::light_theme, Vel_widgets::Vel_color::dark_theme}) {
        const QString name =
            theme == Vel_widgets::Vel_color::light_theme ? QStringLiteral("light") : QStringLiteral("dark");
        SCOPED_TRACE(name.toStdString());
        colours->setTheme(theme);
        check(name);
    }
    colours->setTheme(first_theme);
}

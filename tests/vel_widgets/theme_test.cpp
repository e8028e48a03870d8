/*
 * Checks the colour table of the light and dark themes and the behaviour of the single theme
 * object that switches between them. The current theme is shared by the whole process, so tests
 * that change it use a guard that sets it back to light. Other tests cover numbers outside the
 * known roles and themes, deleting the theme object, and the signal sent when a theme is set.
 */
#include "test_helpers.h"

#include "vel_widgets/theme/vel_color.h"

#include <QObject>
#include <gtest/gtest.h>

using Vel_widgets::Vel_color;

namespace {

// One row of the expected table. The colours are lower-case strings with a leading hash, the form
// QColor::name() returns, so they can be compared as text.
struct role_case
{
    int role;
    const char* light;
    const char* dark;
};

// Written out by number, so reordering or renumbering the roles shows up as a wrong colour. Role
// 2, for instance, must be #3070a0 in the light theme and #62a3dd in the dark one.
const role_case role_cases[] = {
    {0, "#ffffff", "#404040"},  {1, "#787878", "#ffffff"},  {2, "#3070a0", "#62a3dd"},
    {3, "#cecece", "#868686"},  {4, "#787878", "#ffffff"},  {5, "#ffffff", "#ffffff"},
    {6, "#787878", "#ffffff"},  {7, "#cecece", "#404040"},  {8, "#ff6600", "#ff6600"},
    {9, "#ffffff", "#202020"},  {10, "#414141", "#414141"}, {11, "#f1d076", "#f1d076"},
    {12, "#8feb98", "#8feb98"}, {13, "#db8cf9", "#db8cf9"}, {14, "#ff0000", "#ff0000"},
    {15, "#62a3dd", "#3070a0"},
};

} // namespace

TEST(Theme, EveryRoleHasOneOpaqueColourPerTheme)
{
    for (const role_case& c : role_cases) {
        {
            ThemeGuard light(Vel_color::light_theme);
            const QColor colour = Vel_color::getColor(c.role);
            EXPECT_EQ(colour.name().toStdString(), c.light) << "role " << c.role;
            EXPECT_EQ(colour.alpha(), 255);
        }
        ThemeGuard dark(Vel_color::dark_theme);
        const QColor colour = Vel_color::getColor(c.role);
        EXPECT_EQ(colour.name().toStdString(), c.dark) << "role " << c.role;
        EXPECT_EQ(colour.alpha(), 255);
    }
    // The accent and the pressed accent swap between the themes.
    ThemeGuard light(Vel_color::light_theme);
    EXPECT_EQ(Vel_color::getColor(Vel_color::Role::Accent).name(), "#3070a0");
    // Switched by hand while the guard is alive. The guard still goes back to light at the end,
    // whatever was set in between.
    Vel_color::instance()->setTheme(Vel_color::dark_theme);
    EXPECT_EQ(Vel_color::getColor(Vel_color::Role::AccentPressed).name(), "#3070a0");
}

// 16 and -1 lie just outside the roles 0 to 15. An unknown theme number is stored and returned as
// given, but no role has a colour in it.
TEST(Theme, UnknownRolesAndThemesGiveInvalidColours)
{
    for (int theme : {Vel_color::light_theme, Vel_color::dark_theme}) {
        ThemeGuard guard(theme);
        EXPECT_FALSE(Vel_color::getColor(16).isValid());
        EXPECT_FALSE(Vel_color::getColor(-1).isValid());
    }
    ThemeGuard unknown(2);
    EXPECT_EQ(Vel_color::instance()->getTheme(), 2);
    for (int role = 0; role < 16; ++role)
        EXPECT_FALSE(Vel_color::getColor(role).isValid()) << "role " << role;
}

TEST(Theme, ColoursNeedNoThemeObject)
{
    LogCapture log;
    delete Vel_color::instance();
    EXPECT_TRUE(log.debugLines().contains("color Destructor"));
    // Must come before the next call to instance(), which would build a new object and hide
    // whether colours can be had without one.
    EXPECT_EQ(Vel_color::getColor(Vel_color::Role::Accent).name(), "#3070a0");
    // A later call builds a fresh object.
    Vel_color* fresh = Vel_color::instance();
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(Vel_color::instance(), fresh);
    EXPECT_EQ(fresh->getTheme(), Vel_color::light_theme);
}

TEST(Theme, SettingTheSameThemeStillAnnouncesIt)
{
    Vel_color* theme = Vel_color::instance();
    int announcements = 0;
    // Declared after the counter and so destroyed before it. That ends the connection while the
    // counter still exists, which matters because the theme object lives on after the test.
    QObject receiver;
    QObject::connect(theme, &Vel_color::updateColor, &receiver, [&] { ++announcements; });
    theme->setTheme(Vel_color::light_theme);
    theme->setTheme(Vel_color::light_theme);
    EXPECT_EQ(announcements, 2);
}

TEST(Theme, DirectlyConnectedHandlerMayReadTheTheme)
{
    // The announcement is made outside the theme's lock: reading the theme
    // from the handler must not deadlock, and sees the new value.
    Vel_color* theme = Vel_color::instance();
    // Matches neither theme, so a handler that was not called can't look like a success.
    int seen = -1;
    QObject receiver;
    QObject::connect(
        theme, &Vel_color::updateColor, &receiver, [&] { seen = theme->getTheme(); }, Qt::DirectConnection);
    // The handler runs inside this constructor. It runs once more when the guard resets the theme,
    // and since the guard is destroyed first, the receiver and the variable are still there.
    ThemeGuard dark(Vel_color::dark_theme);
    EXPECT_EQ(seen, Vel_color::dark_theme);
}

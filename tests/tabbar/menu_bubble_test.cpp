// The main menu bubble as the tab bar keeps it in step with the current workspace.

#include "tabbar_fixture.h"

#include "common/wait_serving_events.h"
#include "highlevel/workspace/workspace_ui.h"
#include "vel_widgets/tabs/vel_tabbar_buttons.h"
#include "vel_widgets/theme/vel_color.h"

#include <QImage>
#include <QSignalSpy>
#include <QTabWidget>

using namespace tabbar_test;

TEST_F(TabBarTest, MenuWithoutWorkspaceDisablesShowLogAndDeviceInfo)
{
    WorkspaceSettingBubble& menu = bar->settingBubble();
    // Checked beforehand, so that the test sees the press clear the tick and not just a box that
    // was never ticked.
    menu.showLogBox().setChecked(true);
    // Emitting the signal stands in for the mouse press: it brings the entries up to date and
    // shows the bubble.
    emit bar->settingsButton()->pressed();
    EXPECT_FALSE(menu.showLogBox().isEnabled());
    EXPECT_FALSE(menu.showLogBox().isChecked());
    EXPECT_FALSE(menu.deviceInfoItem().isEnabled());
    EXPECT_TRUE(menu.settingsItem().isEnabled());
    EXPECT_TRUE(menu.printerColorsBox().isEnabled());
    EXPECT_TRUE(menu.isVisible());
    menu.hide();
}

TEST_F(TabBarTest, MenuShowLogFollowsAndDrivesTheCurrentWorkspacesLogPane)
{
    Workspace* hidden = add(QStringLiteral("hidden"));
    Workspace* shown = add(QStringLiteral("shown"));
    // Only the second tab's log pane is visible, so the tick has to differ between tab 0 and tab
    // 1.
    shown->get_ui()->set_log_visible(true);
    WorkspaceSettingBubble& menu = bar->settingBubble();
    bar->tabWidget()->setCurrentIndex(0);
    emit bar->settingsButton()->pressed();
    EXPECT_TRUE(menu.showLogBox().isEnabled());
    EXPECT_FALSE(menu.showLogBox().isChecked());
    EXPECT_TRUE(menu.deviceInfoItem().isEnabled());
    // The button is not pressed again: the tick must follow the tab change while the bubble stays
    // open.
    bar->tabWidget()->setCurrentIndex(1);
    EXPECT_TRUE(menu.showLogBox().isChecked());
    bar->tabWidget()->setCurrentIndex(0);
    EXPECT_FALSE(menu.showLogBox().isChecked());
    // Checking the box shows the current workspace's log pane.
    menu.showLogBox().click();
    EXPECT_TRUE(hidden->get_ui()->is_log_visible());
    menu.hide();
}

TEST_F(TabBarTest, MenuEntriesEmitTheirSignals)
{
    WorkspaceSettingBubble& menu = bar->settingBubble();
    QSignalSpy printer(&menu, &WorkspaceSettingBubble::toggled_printerColor);
    QSignalSpy info(&menu, &WorkspaceSettingBubble::deviceInfo);
    QSignalSpy settingsEntry(&menu, &WorkspaceSettingBubble::settings);
    // "Settings" answers to the press alone, unlike the device entry below.
    emit menu.settingsItem().pressed();
    EXPECT_EQ(settingsEntry.size(), 1);
    // "Device info" waits for the whole click.
    emit menu.deviceInfoItem().pressed();
    EXPECT_EQ(info.size(), 0);
    // click() sends pressed, released and clicked, so a count of 1 also shows that the press
    // inside it adds nothing.
    menu.deviceInfoItem().click();
    EXPECT_EQ(info.size(), 1);
    // Read first, because the starting state comes from the settings; the signal must carry the
    // opposite value.
    const bool before = menu.printerColorsBox().isChecked();
    menu.printerColorsBox().click();
    ASSERT_EQ(printer.size(), 1);
    EXPECT_EQ(printer.at(0).at(0).toBool(), !before);
}

TEST_F(TabBarTest, MenuReadsThePrinterColoursFlagWhenBuilt)
{
    ZelvaroSet general = settings->getZelvaroSet();
    general.enable_printer_friendly_colors = true;
    // Must be stored before the new bar is built. The fixture's own bar already exists, so it
    // cannot show what is read at construction.
    settings->setZelvaroSet(general);
    AnsweredTabBar other;
    EXPECT_TRUE(other.settingBubble().printerColorsBox().isChecked());
}

TEST_F(TabBarTest, RendersInBothThemes)
{
    add(QStringLiteral("RM5 Workspace"), rm5_demo);
    Workspace* saved = add(QStringLiteral("capture"));
    // Leaves one tab modified and one not, so the picture holds both kinds of title.
    saved->set_modified(false);
    for (int theme : {Vel_widgets::Vel_color::light_theme, Vel_widgets::Vel_color::dark_theme}) {
        Vel_widgets::Vel_color::instance()->setTheme(theme);
        // Called by hand after the theme is switched, so that the bar takes on the new colours
        // before it is drawn.
        bar->themeChanged();
        bar->resize(900, 40);
        bar->show();
        emit bar->settingsButton()->pressed();
        WorkspaceSettingBubble& menu = bar->settingBubble();
        ASSERT_TRUE(test_wait::until_serving_events([&] { return menu.isVisible(); }));
        const QString suffix = theme == Vel_widgets::Vel_color::light_theme ? QStringLiteral("light") : QStringLiteral("dark");
        const QImage strip = bar->grab().toImage();
        const QImage bubble = menu.grab().toImage();
        EXPECT_FALSE(strip.isNull());
        // A rough check that the bubble was laid out with its entries and is not an empty frame.
        EXPECT_GT(bubble.height(), 200);
        // Pictures are written only when the variable names a folder, so an ordinary run leaves no
        // files behind. Each theme has its own suffix, so the second pass does not overwrite the
        // first.
        if (const QByteArray out = qgetenv("ZELVARO_RENDER_DIR"); !out.isEmpty()) {
            strip.save(QString::fromLocal8Bit(out) + QStringLiteral("/tabbar_%1.png").arg(suffix));
            bubble.save(QString::fromLocal8Bit(out) + QStringLiteral("/menu_%1.png").arg(suffix));
        }
        menu.hide();
    }
    // The theme belongs to an object shared by the whole program, so it is set back to light for
    // the tests that follow.
    Vel_widgets::Vel_color::instance()->setTheme(Vel_widgets::Vel_color::light_theme);
}

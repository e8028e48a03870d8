// The main menu's "Settings" and "About": each opens a new modal dialog over
// the window that deletes itself when closed.

#include "window_fixture.h"

#include "highlevel/mainwindow/about/about_dialog.h"
#include "highlevel/mainwindow/menu/workspace_setting_bubble.h"
#include "highlevel/mainwindow/settings/settings_dialog.h"

#include <QPointer>
#include <QTest>

using namespace window_test;

namespace {

template <typename Dialog>
void expectOpenedOver(MainWindow& w, Dialog* dialog)
{
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->parentWidget(), &w);
    EXPECT_TRUE(dialog->isModal());
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(dialog->testAttribute(Qt::WA_DeleteOnClose));
}

} // namespace

TEST_F(WindowTest, MenuOpensTheSettingsAndAboutDialogsModally)
{
    MainWindow& w = window();
    emit w.tabBar().settingBubble().settings();
    QPointer<SettingsDialog> settingsDialog = w.findChild<SettingsDialog*>();
    expectOpenedOver(w, settingsDialog.data());
    if (settingsDialog)
        settingsDialog->closeButton().click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return settingsDialog.isNull(); }));

    emit w.tabBar().settingBubble().about();
    QPointer<AboutDialog> about = w.findChild<AboutDialog*>();
    expectOpenedOver(w, about.data());
    if (about)
        about->okButton().click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return about.isNull(); }));
}

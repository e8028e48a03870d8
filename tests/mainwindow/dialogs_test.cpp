// The main menu's "Settings" and "About": each opens a new modal dialog over
// the window that deletes itself when closed.

#include "window_fixture.h"

#include "highlevel/mainwindow/about/about_dialog.h"
#include "highlevel/mainwindow/menu/workspace_setting_bubble.h"
#include "global/shortcut_set.h"
#include "highlevel/mainwindow/settings/settings_dialog.h"

#include <QPointer>
#include <QShortcut>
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

// Keys changed on the settings' shortcuts page and applied are the keys the
// window's shortcuts answer to once the dialog has closed.
TEST_F(WindowTest, ShortcutsAppliedInTheSettingsAreTheWindowsKeys)
{
    MainWindow& w = window();
    emit w.tabBar().settingBubble().settings();
    QPointer<SettingsDialog> dialog = w.findChild<SettingsDialog*>();
    ASSERT_NE(dialog.data(), nullptr);

    ShortcutSet changed = dialog->shortcutsPage().getShortcut();
    changed.zoom_in = QStringLiteral("F7");
    changed.save_ws = QStringLiteral("Ctrl+Shift+F8");
    changed.stop = QString();
    dialog->shortcutsPage().setShortcut(changed);
    dialog->applyButton().click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialog.isNull(); }));

    const ShortcutSet stored = settings().getShortcutSet();
    EXPECT_EQ(stored.zoom_in, QStringLiteral("F7"));
    EXPECT_EQ(stored.save_ws, QStringLiteral("Ctrl+Shift+F8"));
    const auto& entries = ShortcutSet::entries();
    for (std::size_t i = 0; i < ShortcutSet::count; ++i) {
        const QShortcut* shortcut = w.shortcuts()[i];
        const QString keys = stored.*(entries[i].field);
        EXPECT_EQ(shortcut->key(), QKeySequence(keys)) << entries[i].key;
    }

    ShortcutSet defaults;
    defaults.setDefaults();
    settings().setShortcutSet(defaults);
    w.connectShortcut(true);
}

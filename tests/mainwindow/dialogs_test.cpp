// The main menu's "Settings" and "About": each opens a new modal dialog over
// the window that deletes itself when closed.

#include "window_fixture.h"

#include "common/picture_file.h"
#include "global/shortcut_set.h"
#include "highlevel/mainwindow/about/about_dialog.h"
#include "highlevel/mainwindow/menu/workspace_setting_bubble.h"
#include "highlevel/mainwindow/settings/settings_dialog.h"
#include "highlevel/mainwindow/settings/settings_page_shortcuts.h"
#include "highlevel/mainwindow/settings/settings_page_shortcuts_keydial.h"
#include "highlevel/mainwindow/settings/settings_page_shortcuts_line.h"
#include "script_library/modal_helper.h"
#include "vel_widgets/tabs/vel_tabbar_buttons.h"
#include "vel_widgets/theme/vel_color.h"

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>

#include <QPointer>
#include <QShortcut>
#include <QTest>

using namespace window_test;

namespace {

// The tests open the settings or about dialog from the main menu's bubble, work in it, close it,
// and wait until a QPointer to it turns null, which proves the deletion. Three of them emit the
// bubble's signal directly, while the file dialog test clicks through the menu. This helper holds
// the checks common to both dialogs of the first test. Stored shortcuts and the theme outlive a
// dialog, so the tests that change them set them again at their end.
template <typename Dialog>
void expectOpenedOver(MainWindow& w, Dialog* dialog)
{
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->parentWidget(), &w);
    EXPECT_TRUE(dialog->isModal());
    EXPECT_TRUE(dialog->isVisible());
    // This attribute is what lets the callers wait for their pointer to turn null after closing.
    EXPECT_TRUE(dialog->testAttribute(Qt::WA_DeleteOnClose));
}

} // namespace

TEST_F(WindowTest, MenuOpensTheSettingsAndAboutDialogsModally)
{
    MainWindow& w = window();
    emit w.tabBar().settingBubble().settings();
    QPointer<SettingsDialog> settingsDialog = w.findChild<SettingsDialog*>();
    expectOpenedOver(w, settingsDialog.data());
    // The fatal check in the helper returns from the helper only, so a null dialog has to be
    // caught again before its button is used.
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

    // Starting from the page's own set leaves the other shortcuts as they are. The three changes
    // cover a single key, a key with two modifiers, and no key.
    ShortcutSet changed = dialog->shortcutsPage().getShortcut();
    changed.zoom_in = QStringLiteral("F7");
    changed.save_ws = QStringLiteral("Ctrl+Shift+F8");
    changed.stop = QString();
    dialog->shortcutsPage().setShortcut(changed);
    dialog->applyButton().click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialog.isNull(); }));

    // The comparison uses what the settings now hold, not the local set, so it also shows that
    // applying stored the keys.
    const ShortcutSet stored = settings().getShortcutSet();
    EXPECT_EQ(stored.zoom_in, QStringLiteral("F7"));
    EXPECT_EQ(stored.save_ws, QStringLiteral("Ctrl+Shift+F8"));
    const auto& entries = ShortcutSet::entries();
    // Entries and window shortcuts are paired by index, so both must keep the same order. For the
    // entry whose field is zoom_in, the expression yields "F7", and the shortcut at that index
    // must have that key. The cleared stop entry must have an empty sequence, and untouched
    // entries are compared too.
    for (std::size_t i = 0; i < ShortcutSet::count; ++i) {
        const QShortcut* shortcut = w.shortcuts()[i];
        const QString keys = stored.*(entries[i].field);
        EXPECT_EQ(shortcut->key(), QKeySequence(keys)) << entries[i].key;
    }

    // The defaults are stored first and the window's shortcuts connected after that, so that tests
    // running later do not meet F7 as a zoom key.
    ShortcutSet defaults;
    defaults.setDefaults();
    settings().setShortcutSet(defaults);
    w.connectShortcut(true);
}

// The key dialog of the shortcuts page, reached from the main menu's
// "Settings": every combination typed at the keyboard is captured, also those
// a focused button or the focus chain would take for themselves.
TEST_F(WindowTest, TheShortcutKeyDialogCapturesEveryCombinationTypedAtIt)
{
    MainWindow& w = window();
    emit w.tabBar().settingBubble().settings();
    QPointer<SettingsDialog> dialog = w.findChild<SettingsDialog*>();
    ASSERT_NE(dialog.data(), nullptr);
    // The entry is found by its exact text, so this string has to match the list's spelling letter
    // for letter. Without a match no page is chosen, and the check after the loop stops the test.
    for (int i = 0; i < dialog->pageList().count(); ++i) {
        const auto item = dialog->listItem(i);
        if (item->text() == QStringLiteral("Shorcuts"))
            QTest::mouseClick(item.get(), Qt::LeftButton);
    }
    ASSERT_EQ(dialog->pageStack().currentWidget(), &dialog->shortcutsPage());
    // A fixed position in the page: a row added above it would shift it, which the comparison with
    // CTRL++ in the loop below would show.
    constexpr int zoom_in_row = 11;
    SettingsPageShortcuts_line& row = dialog->shortcutsPage().row(zoom_in_row);
    QTest::mouseClick(&row.editButton(), Qt::LeftButton);
    QPointer<SettingsPageShortcuts_keydial> keys = row.findChild<SettingsPageShortcuts_keydial*>();
    ASSERT_NE(keys.data(), nullptr);
    // The presses go to the focused widget, so they would land in the settings dialog if they
    // began before the key dialog had the focus.
    ASSERT_TRUE(test_wait::until_serving_events([&] {
        QWidget* focus = QApplication::focusWidget();
        return focus != nullptr && (focus == keys || keys->isAncestorOf(focus));
    }));

    struct press
    {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char* shown;
    };
    // Space and Return would press a focused button, Tab and the arrows would move the focus, and
    // Escape would close a dialog. Shift+Tab reaches a widget in Qt as Key_Backtab with Shift,
    // hence SHIFT+BACKTAB. The keypad modifier of Enter must not appear in the text.
    const press presses[] = {
        {Qt::Key_Space, Qt::ControlModifier, "CTRL+SPACE"},
        {Qt::Key_Return, Qt::ControlModifier, "CTRL+RETURN"},
        {Qt::Key_Right, Qt::ControlModifier, "CTRL+RIGHT"},
        {Qt::Key_Space, Qt::NoModifier, "SPACE"},
        {Qt::Key_Return, Qt::NoModifier, "RETURN"},
        {Qt::Key_Enter, Qt::KeypadModifier, "ENTER"},
        {Qt::Key_Tab, Qt::NoModifier, "TAB"},
        {Qt::Key_Backtab, Qt::ShiftModifier, "SHIFT+BACKTAB"},
        {Qt::Key_Tab, Qt::ControlModifier, "CTRL+TAB"},
        {Qt::Key_Left, Qt::NoModifier, "LEFT"},
        {Qt::Key_Escape, Qt::NoModifier, "ESC"},
        {Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier, "CTRL+SHIFT+S"},
        {Qt::Key_F7, Qt::AltModifier, "ALT+F7"},
    };
    for (const press& p : presses) {
        SCOPED_TRACE(p.shown);
        // Looked up for each press, since the one before may have moved the focus.
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        QTest::keyClick(focus, p.key, p.modifiers);
        ASSERT_FALSE(keys.isNull()) << "a key closed the dialog";
        EXPECT_TRUE(keys->isVisible());
        EXPECT_EQ(keys->keyText(), QString::fromLatin1(p.shown));
        // The row keeps its old text, Ctrl with the plus key, until Apply is clicked.
        EXPECT_EQ(row.text(), QStringLiteral("CTRL++")) << "a key applied the dialog";
    }

    // The table ended with ALT+F7, so one more press sets the combination that Apply must carry
    // into the row.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right, Qt::ControlModifier);
    QTest::mouseClick(&keys->applyButton(), Qt::LeftButton);
    // Closing deletes the dialogs later: the wait serves deferred deletions.
    EXPECT_TRUE(QTest::qWaitFor([&] { return keys.isNull(); }, test_wait::generous_ms));
    EXPECT_EQ(row.text(), QStringLiteral("CTRL+RIGHT"));
    dialog->closeButton().click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialog.isNull(); }, test_wait::generous_ms));
}

// "Settings" from the main menu, the "Script Editor" page, "Browse": the file
// dialog belongs to the main window, not to the styled settings dialog, so
// its name field keeps a frame whose edge stands out from its inside, in
// both themes.
TEST_F(WindowTest, TheScriptEditorPagesFileDialogKeepsItsFramesInBothThemes)
{
    MainWindow& w = window();
    const int first = Vel_widgets::Vel_color::instance()->getTheme();
    for (const int theme : {Vel_widgets::Vel_color::light_theme, Vel_widgets::Vel_color::dark_theme}) {
        SCOPED_TRACE(theme);
        Vel_widgets::Vel_color::instance()->setTheme(theme);
        const QString suffix =
            theme == Vel_widgets::Vel_color::light_theme ? QStringLiteral("light") : QStringLiteral("dark");
        QTest::mouseClick(w.tabBar().settingsButton(), Qt::LeftButton);
        // The item can only be clicked once the bubble is on screen.
        ASSERT_TRUE(test_wait::until_serving_events([&] { return w.tabBar().settingBubble().isVisible(); }));
        QTest::mouseClick(&w.tabBar().settingBubble().settingsItem(), Qt::LeftButton);
        QPointer<SettingsDialog> dialog = w.findChild<SettingsDialog*>();
        ASSERT_NE(dialog.data(), nullptr);
        for (int i = 0; i < dialog->pageList().count(); ++i) {
            const auto item = dialog->listItem(i);
            if (item->text() == QStringLiteral("Script Editor"))
                QTest::mouseClick(item.get(), Qt::LeftButton);
        }
        ASSERT_EQ(dialog->pageStack().currentWidget(), &dialog->scriptEditorPage());
        dialog->grab().save(pictureFile(QStringLiteral("settings_script_editor_%1.png").arg(suffix)));

        // Both results are kept outside the lambda because the file dialog has been rejected by
        // the time they are checked.
        bool framed = false;
        QWidget* owner = nullptr;
        script_library_test::modal_answer<QFileDialog> browse([&](QFileDialog* shown) {
            owner = shown->parentWidget();
            // This is the object name of the name field in Qt's own file dialog. If the field is
            // not found, framed stays false and the test fails.
            if (auto* name = shown->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
                const QImage field = name->grab().toImage();
                // Compares the left edge with the centre at half height: in a field of 300 by 24
                // pixels, (0, 12) with (150, 12). Equal colours mean that no frame is drawn.
                const int y = field.height() / 2;
                framed = field.pixelColor(0, y) != field.pixelColor(field.width() / 2, y);
            }
            shown->grab().save(pictureFile(QStringLiteral("settings_browse_dialog_%1.png").arg(suffix)));
            shown->reject();
        });
        QTest::mouseClick(&dialog->scriptEditorPage().browseButton(), Qt::LeftButton);
        EXPECT_EQ(browse.count(), 1);
        EXPECT_TRUE(framed);
        // Qt style sheets cascade from a parent to its children, so the parent decides whether the
        // settings dialog's style reaches the file dialog.
        EXPECT_EQ(owner, &w);
        dialog->closeButton().click();
        // The next theme's pass looks up a SettingsDialog by type, so this one has to be gone
        // first or it could be found again.
        EXPECT_TRUE(QTest::qWaitFor([&] { return dialog.isNull(); }));
    }
    Vel_widgets::Vel_color::instance()->setTheme(first);
}

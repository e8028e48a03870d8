// The device pictures where a user meets them: the new-workspace dialog
// opened with "+" shows each demo model's picture, and the device
// information dialog of the main menu shows the workspace's. With
// ZELVARO_RENDER_DIR set the dialog is drawn there in both themes.

#include "window_fixture.h"

#include "user_actions.h"

#include "common/picture_file.h"
#include "highlevel/mainwindow/add_workspace/workspace_add_dialog.h"
#include "highlevel/mainwindow/dock/device_info_dialog.h"
#include "highlevel/mainwindow/menu/workspace_setting_bubble.h"
#include "script_library/modal_helper.h"
#include "vel_widgets/controls/vel_toolbutton_editor.h"
#include "vel_widgets/sections/vel_toolbox.h"
#include "vel_widgets/tabs/vel_tabbar_buttons.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QTest>

using namespace window_test;
using script_library_test::modal_answer;

// The tests here drive the real window: they open the new-workspace dialog by mouse or by Ctrl+N,
// and the device information by the menu's signal. Code that has to run while a modal dialog is
// open sits in the lambda given to modal_answer; it writes what it sees into locals, and the
// expectations read these once the dialog has been answered. The theme belongs to a shared
// instance, so the two tests that switch it note the first value and put it back at the end.
TEST_F(WindowTest, TheNewWorkspaceDialogShowsEachDemoModelsPicture)
{
    MainWindow& w = window();
    const QString folder = qEnvironmentVariable("ZELVARO_RENDER_DIR");
    const int first = Vel_widgets::Vel_color::instance()->getTheme();
    for (const int theme : {Vel_widgets::Vel_color::light_theme, Vel_widgets::Vel_color::dark_theme}) {
        Vel_widgets::Vel_color::instance()->setTheme(theme);
        // A model is listed here when its button is missing, was checked before its click, or left
        // the picture label empty, so an empty list means that all eight models passed.
        QStringList without;
        modal_answer<WorkspaceAddDialog> dialog([&](WorkspaceAddDialog* shown) {
            for (const char* model : {"KT4", "RM3", "RM3i", "RM5", "RM5i", "PE6", "VT7L", "VT7H"}) {
                Vel_widgets::Vel_toolbutton_editor* button = shown->demoButton(QString::fromLatin1(model));
                // With a button that is already checked, a picture would not prove that the click
                // brought it, so this counts as a failure too.
                if (button == nullptr || button->isChecked()) {
                    without << QString::fromLatin1(model);
                    continue;
                }
                QTest::mouseClick(button, Qt::LeftButton);
                // Read straight after the click with no wait: the dialog has to set the picture
                // while it handles the click.
                if (shown->pictureLabel()->pixmap(Qt::ReturnByValue).isNull())
                    without << QString::fromLatin1(model);
            }
            if (!folder.isEmpty()) {
                // Both sections must have stopped moving, or the saved picture would catch them
                // half open.
                test_wait::until_serving_events([&] {
                    return !shown->demoSection()->isAnimating() && !shown->onlineSection()->isAnimating();
                });
                // The click on VT7H came last in the loop, hence the name. With the folder "out"
                // and the light theme the file is out/add_workspace_vt7h_light.png.
                shown->grab().toImage().save(QStringLiteral("%1/add_workspace_vt7h_%2.png")
                                                 .arg(folder, theme == Vel_widgets::Vel_color::light_theme
                                                                  ? QStringLiteral("light")
                                                                  : QStringLiteral("dark")));
            }
            // Rejecting creates no workspace, which the tab count of 0 at the end of the test
            // relies on.
            shown->reject();
        });
        QTest::mouseClick(w.tabBar().plusButton(), Qt::LeftButton);
        // The lambda fills the list, so the list means nothing until the dialog has been answered
        // once.
        ASSERT_TRUE(test_wait::until_serving_events([&] { return dialog.count() == 1; }));
        EXPECT_TRUE(without.isEmpty()) << without.join(QLatin1Char(' ')).toStdString();
    }
    Vel_widgets::Vel_color::instance()->setTheme(first);
    EXPECT_EQ(w.tabBar().tabCount(), 0);
}

TEST_F(WindowTest, TheDeviceInformationShowsTheWorkspacesPicture)
{
    MainWindow& w = window();
    w.tabBar().onAdd(new Workspace(pe6_demo, nullptr));
    emit w.tabBar().settingBubble().deviceInfo();
    // The pointer turns null by itself when the dialog is destroyed, which lets the last line
    // watch for the deletion without touching a dead object.
    QPointer<DeviceInfoDialog> dialog = w.toolsPage().findChild<DeviceInfoDialog*>();
    ASSERT_NE(dialog.data(), nullptr);
    EXPECT_TRUE(dialog->isVisible());
    const QPixmap picture = dialog->pictureLabel().pixmap(Qt::ReturnByValue);
    EXPECT_FALSE(picture.isNull());
    EXPECT_EQ(picture.height(), 100);
    dialog->close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialog.isNull(); }, test_wait::generous_ms));
}

// The new-workspace dialog from the keyboard alone: Ctrl+N opens it, Tab
// moves to a model (which shows a frame then), Space chooses it (its picture
// shows and "Create workspace" can be used) and Return creates the workspace.
TEST_F(WindowTest, TheNewWorkspaceDialogIsUsedWithTheKeyboardAlone)
{
    MainWindow& w = window();
    const int first = Vel_widgets::Vel_color::instance()->getTheme();
    for (const int theme : {Vel_widgets::Vel_color::light_theme, Vel_widgets::Vel_color::dark_theme}) {
        SCOPED_TRACE(theme);
        Vel_widgets::Vel_color::instance()->setTheme(theme);
        // Each pass leaves its workspace open, so the count grows by one per theme, and the old
        // count is also the index of the tab that the pass adds.
        const int tabs = w.tabBar().tabCount();
        const QString suffix =
            theme == Vel_widgets::Vel_color::light_theme ? QStringLiteral("light") : QStringLiteral("dark");
        // All three start as false, so a lambda that returns early fails the expectations below
        // without reporting anything itself.
        bool reached = false;
        bool framed = false;
        bool chosen = false;
        modal_answer<WorkspaceAddDialog> dialog([&](WorkspaceAddDialog* shown) {
            Vel_widgets::Vel_toolbutton_editor* kt4 = shown->demoButton(QStringLiteral("KT4"));
            // Tab passes over hidden widgets, so the button has to be visible before the presses
            // start.
            if (kt4 == nullptr || !test_wait::until_serving_events([&] {
                    return !shown->demoSection()->isAnimating() && !shown->onlineSection()->isAnimating() &&
                           kt4->isVisible();
                })) {
                shown->reject();
                return;
            }
            // Every Tab moves the focus, so the receiver is looked up anew for each press. The
            // limit of 30 ends the loop when the button is not in the focus chain.
            for (int presses = 0; presses < 30 && QApplication::focusWidget() != kt4; ++presses)
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            reached = QApplication::focusWidget() == kt4;
            if (!reached) {
                shown->reject();
                return;
            }
            // The frame: the row's top edge in the accent colour, where an
            // unfocused row shows its background.
            const QImage focused = kt4->grab().toImage();
            // Samples the middle of the top pixel row: (100, 0) in a picture 200 pixels wide. The
            // grab comes before Space, so choosing the model cannot be what coloured the edge.
            framed = focused.pixelColor(focused.width() / 2, 0) ==
                     Vel_widgets::Vel_color::getColor(Vel_widgets::Vel_color::Role::Accent);
            QTest::keyClick(kt4, Qt::Key_Space);
            chosen = kt4->isChecked() && !shown->pictureLabel()->pixmap(Qt::ReturnByValue).isNull() &&
                     shown->createButton()->isEnabled();
            // As the user sees it once the labels are laid out for their texts.
            test_wait::until_serving_events(
                [&] { return shown->nameLabel()->width() >= shown->nameLabel()->sizeHint().width(); });
            shown->grab().save(pictureFile(QStringLiteral("add_workspace_keyboard_%1.png").arg(suffix)));
            // Return goes to whatever holds the focus, not to the create button, because a
            // keyboard user would not aim it either.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            // A Return that created nothing leaves the dialog open.
            if (shown->isVisible())
                shown->reject();
        });
        // A window's shortcut answers only while its window is active, so this is done anew for
        // each theme before Ctrl+N.
        ASSERT_TRUE(activate(w));
        QTest::keySequence(&w, QKeySequence(Qt::CTRL | Qt::Key_N));
        ASSERT_EQ(dialog.count(), 1);
        EXPECT_TRUE(reached) << "Tab never reached the KT4 button";
        EXPECT_TRUE(framed);
        EXPECT_TRUE(chosen);
        // Fatal, because the lines below read the tab at this index.
        ASSERT_EQ(w.tabBar().tabCount(), tabs + 1);
        EXPECT_TRUE(w.tabBar().tabText(tabs).startsWith(QStringLiteral("  KT4 Workspace")))
            << w.tabBar().tabText(tabs).toStdString();
        w.tabBar().getCurrentWorkspace()->set_modified(false);
    }
    Vel_widgets::Vel_color::instance()->setTheme(first);
}

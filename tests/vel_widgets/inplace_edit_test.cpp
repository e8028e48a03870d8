// The in-place editor takes Return and Escape before the shortcuts of its
// window and gives Escape to its owner; with a modifier the keys stay the
// shortcuts'. Keys go to the active window, as a keyboard sends them.

#include "vel_widgets/controls/vel_inplace_edit.h"

#include "common/wait_serving_events.h"

#include <QApplication>
#include <QShortcut>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

TEST(InplaceEditTest, TakesReturnAndEscapeBeforeTheWindowsShortcuts)
{
    const struct
    {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int shortcuts;
        int returns;
        int cancels;
    } cases[] = {
        {"Escape", Qt::Key_Escape, Qt::NoModifier, 0, 0, 1},
        {"Return", Qt::Key_Return, Qt::NoModifier, 0, 1, 0},
        {"Enter", Qt::Key_Enter, Qt::KeypadModifier, 0, 1, 0},
        {"Ctrl+Escape", Qt::Key_Escape, Qt::ControlModifier, 1, 0, 0},
        {"Shift+Return", Qt::Key_Return, Qt::ShiftModifier, 1, 0, 0},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        QWidget window;
        auto* editor = new Vel_widgets::Vel_inplace_edit(&window);
        QShortcut shortcut(QKeySequence(static_cast<int>(each.key) | static_cast<int>(each.modifiers)),
                           &window);
        QSignalSpy fired(&shortcut, &QShortcut::activated);
        QSignalSpy returns(editor, &QLineEdit::returnPressed);
        QSignalSpy cancels(editor, &Vel_widgets::Vel_inplace_edit::cancelled);
        window.show();
        window.activateWindow();
        editor->setFocus();
        ASSERT_TRUE(test_wait::until_serving_events(
            [&] { return QApplication::activeWindow() == &window && editor->hasFocus(); }));
        QTest::keyClick(window.windowHandle(), each.key, each.modifiers);
        EXPECT_EQ(fired.count(), each.shortcuts);
        EXPECT_EQ(returns.count(), each.returns);
        EXPECT_EQ(cancels.count(), each.cancels);
    }
}

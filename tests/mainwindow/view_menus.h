#pragma once

// The waveform view's context menu as a user works it: opened with a right
// click, an entry clicked from the event loop.

#include "user_actions.h"

#include <QMenu>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <functional>

namespace window_test {

// The view's context menu opened with a right click at `at`, the pointer
// brought there first; null when none opened.
inline QMenu* right_click_menu(WorkspacePainter& view, const QPoint& at)
{
    point_at(view, at);
    QTest::mouseClick(&view, Qt::RightButton, Qt::NoModifier, at);
    return view.context_menu();
}

// A click on the menu's entry of that text, delivered from the event loop
// as a user's is: the menu is done with once the code the entry runs has
// returned, dialogs and all. `handled` runs as the click's handling
// returns, before the loop goes on. False when the menu has no such entry
// or is still there afterwards.
inline bool click_entry(
    QMenu* menu, const QString& text, const std::function<void()>& handled = [] {})
{
    const QList<QAction*> entries = menu->actions();
    const auto entry = std::find_if(entries.cbegin(), entries.cend(),
                                    [&](QAction* action) { return action->text() == text; });
    if (entry == entries.cend()) {
        menu->close();
        return false;
    }
    const QPoint at = menu->actionGeometry(*entry).center();
    const QPointer<QMenu> open(menu);
    bool clicked = false;
    QTimer::singleShot(0, menu, [&] {
        QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, at);
        handled();
        clicked = true;
    });
    return test_wait::until_serving_events([&] { return clicked && open.isNull(); });
}

} // namespace window_test

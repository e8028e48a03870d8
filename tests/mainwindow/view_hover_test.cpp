// The waveform view's hover as the pointer leaves it: for a dialog that
// takes the pointer, for the tab bar, for another tab. A view the pointer is
// not over shows nothing under a pointer (no dimension lines on a pulse) and
// the status bar no read-out; back over the view, both come again.

#include "user_actions.h"

#include "highlevel/mainwindow/add_workspace/workspace_add_dialog.h"
#include "highlevel/mainwindow/statusbar/mainwindow_statusbar.h"
#include "highlevel/mainwindow/statusbar/statusbar_item_cursorinfo.h"
#include "script_library/modal_helper.h"

#include <QImage>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

using namespace window_test;
using script_library_test::modal_answer;

namespace {

constexpr quint64 ch3 = 2;

// Points at the pulses of a channel, left to right, until the status bar
// reads one out; the place, or a null point when none was read out.
QPoint point_at_a_pulse(MainWindow& w, quint64 channel)
{
    WorkspacePainter& view = w.waveformView();
    const StatusBar_item_cursorinfo& readout = w.mainStatusBar().cursorItem();
    const int y = (view.channel_top(channel) + view.channel_bottom(channel)) / 2;
    for (int x = view.legend_width() + 20; x < view.width() - 60; x += 17) {
        point_at(view, QPoint(x, y));
        if (!readout.hint().isEmpty() && view.hover_channel() == channel)
            return QPoint(x, y);
    }
    return QPoint();
}

// A KT4 demo capture in a new tab, fitted to the view; false when it did not
// come.
bool fitted_kt4_capture(MainWindow& w)
{
    if (captured_demo(w, kt4_demo) == nullptr)
        return false;
    WorkspacePainter& view = w.waveformView();
    view.onFitToScreen();
    return test_wait::until_serving_events([&] { return !view.geometry().animating(); });
}

// The pointer away from every window of the application.
void pointer_away()
{
    QCursor::setPos(QPoint(-5000, -5000));
    QCoreApplication::processEvents();
}

// The view as it shows now, once the repaints asked for have been made.
QImage shown(WorkspacePainter& view)
{
    QCoreApplication::processEvents();
    return view.grab().toImage();
}

// Nothing of the view tells of a pointer over it: no hover, no read-out,
// no time.
void expect_no_hover(MainWindow& w)
{
    WorkspacePainter& view = w.waveformView();
    const StatusBar_item_cursorinfo& readout = w.mainStatusBar().cursorItem();
    EXPECT_EQ(view.hover_channel(), WorkspacePainter::no_id);
    EXPECT_TRUE(view.cursor_hint().t_high.isEmpty());
    EXPECT_EQ(readout.hint().toStdString(), "");
    EXPECT_EQ(readout.time().toStdString(), "");
}

} // namespace

// Over a CH 3 pulse of a KT4 demo capture, Ctrl+N opens the new-workspace
// dialog; the pointer goes off the window and Escape closes the dialog. The
// view shows as it did before the pointer came: no dimension lines, and the
// status bar reads nothing out. The pointer back over the pulse brings the
// read-out back.
TEST_F(WindowTest, ThePointerLeavingForADialogTakesTheViewsHoverAndReadOutAway)
{
    MainWindow& w = window();
    WorkspacePainter& view = w.waveformView();
    ASSERT_TRUE(fitted_kt4_capture(w));
    pointer_away();
    const QImage untouched = shown(view);

    const QPoint pulse = point_at_a_pulse(w, ch3);
    ASSERT_FALSE(pulse.isNull()) << "no CH 3 pulse was read out";
    ASSERT_NE(shown(view), untouched) << "the hovered pulse shows no dimension lines";

    bool left = false;
    modal_answer<WorkspaceAddDialog> dialog([&](WorkspaceAddDialog* shown_dialog) {
        pointer_away();
        left = true;
        QTest::keyClick(shown_dialog->windowHandle(), Qt::Key_Escape);
    });
    ASSERT_TRUE(activate(w));
    QTest::keySequence(&w, QKeySequence(Qt::CTRL | Qt::Key_N));
    ASSERT_EQ(dialog.count(), 1);
    ASSERT_TRUE(left);
    EXPECT_EQ(shown(view), untouched) << "the view still shows a hover";
    expect_no_hover(w);

    point_at(view, pulse);
    EXPECT_EQ(view.hover_channel(), ch3);
    EXPECT_FALSE(w.mainStatusBar().cursorItem().hint().isEmpty());
    ASSERT_TRUE(w.tabBar().closeTabWithoutQuestion(0));
}

// With the pointer on the tab bar, a new tab's capture and a switch back to
// the first tab show no hover: the pointer never entered the new view, and
// left the first one for the tab bar.
TEST_F(WindowTest, ANewTabOrATabSwitchShowsNoHoverWhileThePointerIsOnTheTabBar)
{
    MainWindow& w = window();
    WorkspacePainter& view = w.waveformView();
    ASSERT_TRUE(fitted_kt4_capture(w));
    ASSERT_FALSE(point_at_a_pulse(w, ch3).isNull());

    QTabBar* tabs = w.tabBar().tabWidget()->tabBar();
    QTest::mouseMove(tabs, tabs->tabRect(0).center());
    ASSERT_TRUE(fitted_kt4_capture(w));
    view.repaint();
    {
        SCOPED_TRACE("new tab");
        expect_no_hover(w);
    }

    QTest::mouseMove(tabs, tabs->tabRect(0).center());
    QTest::mouseClick(tabs, Qt::LeftButton, Qt::NoModifier, tabs->tabRect(0).center());
    ASSERT_EQ(w.tabBar().getCurrentWorkspace(), w.tabBar().workspaces().at(0));
    view.repaint();
    {
        SCOPED_TRACE("tab switch");
        expect_no_hover(w);
    }
    ASSERT_TRUE(w.tabBar().closeTabWithoutQuestion(1));
    ASSERT_TRUE(w.tabBar().closeTabWithoutQuestion(0));
}

// The waveform view's hover as the pointer leaves it: for a dialog that
// takes the pointer, for the tab bar, for another tab. A view the pointer is
// not over shows nothing under a pointer (no dimension lines on a pulse) and
// the status bar no read-out; back over the view, both come again. A
// marker's line and its circle under the rows read the marker out alike.

#include "user_actions.h"

#include "features/annotations/manager.h"
#include "global/textformat/textformat.h"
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

// A marker of a KT4 demo capture, pointed at on its line, in its circle
// (whose lower half lies under the rows, over the band of the navigation
// bar) and around them: the status bar reads out "M", its name and its time
// on the line and in the circle alike, and nothing off them, the navigation
// bar under it keeping its own hover.
TEST_F(WindowTest, AMarkersLineAndCircleReadItOutAlike)
{
    MainWindow& w = window();
    WorkspacePainter& view = w.waveformView();
    ASSERT_TRUE(fitted_kt4_capture(w));
    Workspace* ws = w.tabBar().getCurrentWorkspace();
    annotations::markers& list = ws->get_device()->get_annotations().get_markers();
    const qint64 id = list.add_marker(annotations::marker_ordinary);
    const qint64 sample = view.x_to_sample(view.legend_width() + 300);
    list.move_marker(id, sample, annotations::markers::no_channel, 1.0, false, false,
                     annotations::markers::no_bound, annotations::markers::no_bound);
    view.repaint();
    const double period = ws->get_device()->get_trs_manager().get_sampling_period();
    const QString read_out = QStringLiteral("M%1 %2").arg(id).arg(
        TextFormat::formatValue(static_cast<double>(list.get_marker(id).sample) * period, -1));
    const int x = static_cast<int>(view.sample_to_x(list.get_marker(id).sample));
    const int b = view.height() - view.rows().bottom_height;
    ASSERT_LT(b + 9, view.height() - 20) << "the circle lies over the navigation bar";

    struct place
    {
        const char* what;
        QPoint at;
        bool on_marker;
    };
    const place places[] = {
        {"the line over the rows", QPoint(x, 200), true},
        {"the line's band, right edge", QPoint(x + 4, 300), true},
        {"the line's lowest pixel", QPoint(x, b - 1), true},
        {"the circle's centre", QPoint(x, b), true},
        {"the circle under the rows", QPoint(x, b + 5), true},
        {"the corner of the circle's square, lower left", QPoint(x - 10, b + 9), true},
        {"the corner of the circle's square, lower right", QPoint(x + 9, b + 9), true},
        {"beside the circle", QPoint(x + 12, b + 5), false},
        {"under the circle", QPoint(x, b + 12), false},
        {"the navigation bar", QPoint(x, view.height() - 12), false},
    };
    const StatusBar_item_cursorinfo& readout = w.mainStatusBar().cursorItem();
    for (const place& p : places) {
        SCOPED_TRACE(p.what);
        point_at(view, p.at);
        EXPECT_EQ(view.hover_marker(), p.on_marker ? id : -1);
        EXPECT_EQ(readout.hint(), p.on_marker ? read_out : QString());
    }
    EXPECT_EQ(view.nav_hover(), WorkspacePainter::nav_over_bar);
    ws->set_modified(false);
    ASSERT_TRUE(w.tabBar().closeTabWithoutQuestion(0));
}

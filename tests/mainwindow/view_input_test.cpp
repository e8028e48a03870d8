// The waveform view's keys and wheel in the main window: the view's keys
// come before the window's shortcuts on the same key (Esc that cancels a
// placement does not also stop the capture), and the wheel turns Qt
// delivers with Alt held reach the view; the pointer's shape over the
// navigation bar and the rows' scroll bar.

#include "user_actions.h"

#include "common/family_captures.h"
#include "common/log_capture.h"
#include "features/devices/devices_monitor.h"
#include "highlevel/mainwindow/dock/button_start_stop.h"
#include "highlevel/workspace/workspace_device.h"
#include "highlevel/workspace/workspace_status.h"
#include "highlevel/workspace/workspace_ui.h"
#include "hw/drivers/driver-pa2/pa2_config.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <QWheelEvent>
#include <QWindow>
#include <QtTest/qtestspontaneevent.h>

#include <memory>

using namespace window_test;

namespace {

// An emulated PA2, which streams once triggered, in a new tab.
class LiveCapture : public WindowTest
{
protected:
    void TearDown() override
    {
        WindowTest::TearDown();
        if (board) {
            board.reset();
            test_wait::until(
                [] { return !devices_monitor::instance()->is_connected(pa2().emulator_serial); });
        }
    }

    static const family_captures::family& pa2()
    {
        for (const family_captures::family& each : family_captures::families) {
            if (std::string(each.name) == "Pa2")
                return each;
        }
        return family_captures::families[0];
    }

    // The capture started with the tools page's button, streaming with
    // samples in; false when it did not come.
    bool startStreaming(MainWindow& w)
    {
        board = pa2().plug(environment());
        devices_monitor::instance()->start();
        if (!test_wait::until(
                [] { return devices_monitor::instance()->is_connected(pa2().emulator_serial); }))
            return false;
        ws = new Workspace(QString::fromLatin1(pa2().emulator_serial), nullptr);
        Workspace_device& device = *ws->get_device();
        // A short pre-trigger: the stream is soon triggered and then goes on.
        pa2::config config = device.get_pa2_config();
        config.total_samples = family_captures::tera;
        config.post_trigger_samples = config.total_samples - 1000;
        device.set_pa2_config(config);
        w.tabBar().onAdd(ws);
        button = start_button(w);
        if (button == nullptr ||
            !test_wait::until_serving_events([&] { return button->isEnabled() && !button->isChecked(); }))
            return false;
        QTest::mouseClick(button, Qt::LeftButton);
        return test_wait::until_serving_events(
            [&] { return streaming() && device.get_trs_manager().get_available_samples() > 0; });
    }

    bool streaming() const
    {
        return ws->get_status()->status_code() == Workspace_Status::live && button->isChecked() &&
               !ws->get_device()->is_abort_requested();
    }

    family_captures::plugged board;
    Workspace* ws = nullptr;
    ButtonStartStop* button = nullptr;
};

// A wheel turn as the system delivers it: to the widget under the pointer.
void turn_wheel(QWidget& widget, const QPoint& at, const QPoint& angle, Qt::KeyboardModifiers modifiers)
{
    QWheelEvent wheel(QPointF(at), QPointF(widget.mapToGlobal(at)), QPoint(), angle, Qt::NoButton, modifiers,
                      Qt::NoScrollPhase, false);
    QSpontaneKeyEvent::setSpontaneous(&wheel);
    qApp->notify(&widget, &wheel);
}

bool settled(WorkspacePainter& view)
{
    return test_wait::until_serving_events([&] { return !view.geometry().animating(); });
}

} // namespace

// Placements started with the window's shortcuts during a live capture,
// cancelled with Esc: the capture goes on. Esc with nothing to cancel is
// the window's Stop again.
TEST_F(LiveCapture, EscCancelsAPlacementAndLeavesTheCaptureRunning)
{
    MainWindow& w = window();
    WorkspacePainter& view = w.waveformView();
    ASSERT_TRUE(startStreaming(w));
    Workspace_device& device = *ws->get_device();
    ASSERT_TRUE(activate(w));

    struct placement
    {
        const char* what;
        QKeySequence keys;
        int mode;
    };
    const placement placements[] = {
        {"marker", QKeySequence(Qt::CTRL | Qt::Key_M), WorkspacePainter::mode_new_marker},
        {"time block", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_M), WorkspacePainter::mode_place_measure},
    };
    for (const placement& p : placements) {
        SCOPED_TRACE(p.what);
        const std::size_t markers = device.get_annotations().get_markers().count();
        QTest::keySequence(QApplication::focusWidget(), p.keys);
        ASSERT_EQ(view.mode(), p.mode);
        ASSERT_EQ(QApplication::focusWidget(), &view);
        LogCapture log;
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        EXPECT_EQ(view.mode(), 0);
        EXPECT_EQ(device.get_annotations().get_markers().count(), markers);
        EXPECT_TRUE(log.infoLines().filter(QStringLiteral("Shortcut Stop")).isEmpty());
        EXPECT_TRUE(streaming()) << "the capture was stopped";
    }

    LogCapture log;
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_EQ(log.infoLines().filter(QStringLiteral("Shortcut Stop")).size(), 1);
    EXPECT_TRUE(device.is_abort_requested());
    EXPECT_TRUE(
        test_wait::until_serving_events([&] { return !device.has_running_job() && !button->isChecked(); }));
    ws->set_modified(false);
}

// A channel's label renamed in place during a capture, the editor opened by
// a double click on the label and the keys sent to the window as a
// keyboard sends them: Escape closes the editor and puts back the name it
// opened with, the capture runs on and the view has the keys again. Return
// keeps what was typed.
TEST_F(LiveCapture, EscapeInTheLabelEditorPutsTheNameBackAndTheCaptureRunsOn)
{
    MainWindow& w = window();
    WorkspacePainter& view = w.waveformView();
    ASSERT_TRUE(startStreaming(w));
    ASSERT_TRUE(activate(w));
    Workspace_UI* ui = ws->get_ui();
    const int position = ui->index_of_channel(0);
    const QString name = ui->get_ch_label(position);
    QWindow* keys = w.windowHandle();
    const QPoint label = view.mapTo(&w, QPoint(75, (view.channel_top(0) + view.channel_bottom(0)) / 2));
    QTest::mouseMove(keys, label);
    QTest::mouseDClick(keys, Qt::LeftButton, Qt::NoModifier, label);
    QWidget* editor = view.rename_editor();
    ASSERT_TRUE(test_wait::until_serving_events(
        [&] { return editor->isVisible() && QApplication::focusWidget() == editor; }));
    QTest::keyClick(keys, Qt::Key_End);
    for (const char letter : {'x', 'y'})
        QTest::keyClick(keys, letter);
    ASSERT_NE(ui->get_ch_label(position), name) << "typing renames as it goes";

    LogCapture log;
    QTest::keyClick(keys, Qt::Key_Escape);
    EXPECT_FALSE(editor->isVisible());
    EXPECT_EQ(ui->get_ch_label(position), name);
    EXPECT_TRUE(log.infoLines().filter(QStringLiteral("Shortcut Stop")).isEmpty());
    EXPECT_EQ(QApplication::focusWidget(), &view);
    EXPECT_TRUE(streaming()) << "the capture was stopped";

    QTest::mouseClick(keys, Qt::LeftButton, Qt::NoModifier, label);
    ASSERT_TRUE(test_wait::until_serving_events(
        [&] { return editor->isVisible() && QApplication::focusWidget() == editor; }));
    QTest::keyClick(keys, 'q');
    QTest::keyClick(keys, Qt::Key_Return);
    EXPECT_FALSE(editor->isVisible());
    EXPECT_EQ(ui->get_ch_label(position), QStringLiteral("q"));
    EXPECT_EQ(QApplication::focusWidget(), &view);
    EXPECT_TRUE(streaming()) << "the capture was stopped";
    ws->set_modified(false);
}

// Qt delivers a notch turned with Alt held as a horizontal one: it zooms in
// by a tenth, or, when the wheel scrolls, pages back by a sixth of the
// traces.
TEST_F(WindowTest, AltWheelZoomsByATenthOrPagesByASixth)
{
    MainWindow& w = window();
    WorkspacePainter& view = w.waveformView();
    Workspace* ws = captured_demo(w, kt4_demo);
    ASSERT_NE(ws, nullptr);
    const ZelvaroSet before = settings().getZelvaroSet();
    for (const bool wheel_scrolls : {false, true}) {
        SCOPED_TRACE(wheel_scrolls ? "the wheel scrolls" : "the wheel zooms");
        ZelvaroSet set = before;
        set.enable_wheel_zoom = wheel_scrolls;
        settings().setZelvaroSet(set);
        ASSERT_TRUE(settled(view));
        const double scale = view.geometry().scale;
        const qint64 offset = view.geometry().offset;
        const QPoint at(view.legend_width() + view.geometry().trace_width() / 2, view.channel_top(1));
        point_at(view, at);
        turn_wheel(view, at, QPoint(120, 0), Qt::AltModifier);
        if (wheel_scrolls) {
            EXPECT_EQ(view.geometry().move_anim, ViewGeometry::move_page_earlier);
            EXPECT_EQ(view.geometry().h_anim_to - offset, view.geometry().trace_width() / 6);
            EXPECT_EQ(view.geometry().zoom_anim, ViewGeometry::zoom_stop);
        } else {
            EXPECT_EQ(view.geometry().zoom_anim, ViewGeometry::zoom_in);
            EXPECT_DOUBLE_EQ(view.geometry().zoom_to, scale * 1.1);
        }
        ASSERT_TRUE(settled(view));
    }
    settings().setZelvaroSet(before);
    ws->set_modified(false);
}

namespace {

// A move of the pointer with the left button held, as a drag sends it.
void drag_to(WorkspacePainter& view, const QPoint& at)
{
    QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(view.mapToGlobal(at)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&view, &move);
    view.repaint();
}

} // namespace

// The pointer is a pointing hand over the navigation bar and over the rows'
// scroll bar, a closed hand while their thumb is held and dragged, a
// pointing hand again once released over the bar, and an arrow back over
// the traces.
TEST_F(WindowTest, PointerShowsAHandOverTheNavigationAndScrollBarsAndClosesItWhileDragging)
{
    MainWindow& w = window();
    WorkspacePainter& view = w.waveformView();
    Workspace* ws = captured_demo(w, vt7h_demo);
    ASSERT_NE(ws, nullptr);
    const std::shared_ptr<void> restore(nullptr, [&](void*) { w.resize(firstStart().size); });
    // Rows taller than the view, and a view showing a part of the capture.
    w.resize(firstStart().size.width(), 600);
    ASSERT_TRUE(activate(w));
    for (int i = 0; i < 3; ++i) {
        QTest::keySequence(&w, QKeySequence(Qt::CTRL | Qt::Key_Plus));
        ASSERT_TRUE(settled(view));
    }
    const QPoint on_trace(view.legend_width() + view.geometry().trace_width() / 2,
                          (view.channel_top(0) + view.channel_bottom(0)) / 2);
    point_at(view, on_trace);
    ASSERT_FALSE(view.nav_thumb().isEmpty());
    ASSERT_FALSE(view.vertical_thumb().isEmpty()) << "the rows fit the view";
    EXPECT_EQ(view.cursor().shape(), Qt::ArrowCursor);

    const struct
    {
        const char* bar;
        QRect thumb;
        QPoint along;
    } bars[] = {
        {"navigation bar", view.nav_thumb(), QPoint(60, 0)},
        {"scroll bar", view.vertical_thumb(), QPoint(0, 40)},
    };
    for (const auto& each : bars) {
        SCOPED_TRACE(each.bar);
        const qint64 offset = view.geometry().offset;
        const qint64 v_offset = view.geometry().v_offset;
        const QPoint grab = each.thumb.center();
        point_at(view, grab);
        EXPECT_EQ(view.cursor().shape(), Qt::PointingHandCursor);
        QTest::mousePress(&view, Qt::LeftButton, Qt::NoModifier, grab);
        view.repaint();
        EXPECT_EQ(view.cursor().shape(), Qt::ClosedHandCursor);
        for (int step = 1; step <= 4; ++step) {
            drag_to(view, grab + each.along * step / 4);
            EXPECT_EQ(view.cursor().shape(), Qt::ClosedHandCursor) << step;
        }
        EXPECT_TRUE(view.geometry().offset != offset || view.geometry().v_offset != v_offset)
            << "the thumb moved the view";
        QTest::mouseRelease(&view, Qt::LeftButton, Qt::NoModifier, grab + each.along);
        view.repaint();
        EXPECT_EQ(view.cursor().shape(), Qt::PointingHandCursor);
        point_at(view, on_trace);
        EXPECT_EQ(view.cursor().shape(), Qt::ArrowCursor);
    }
    ws->set_modified(false);
}

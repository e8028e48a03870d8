// What the workspace file keeps of the annotations, changed through the
// waveform view and its dialogs as a user does, makes the workspace need
// saving: closing its tab asks first. What changes nothing (a dialog
// cancelled or accepted as it opened, a marker dropped where it lay, a move
// undone with Esc) leaves it saved.

#include "user_actions.h"
#include "view_menus.h"

#include "features/annotations/manager.h"
#include "highlevel/mainwindow/signalarea/measure_dialog.h"
#include "highlevel/workspace/workspace_device.h"
#include "highlevel/workspace/workspace_ui.h"
#include "script_library/modal_helper.h"
#include "vel_widgets/controls/vel_button.h"
#include "vel_widgets/controls/vel_checkbox.h"

#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <functional>

using namespace window_test;
using script_library_test::click_box_button;
using script_library_test::modal_answer;

namespace {

// The KT4 demo capture the actions work on, with one marker and one time
// block on CH 1 (its statistics rows shown), saved to a file.
struct annotated
{
    MainWindow& w;
    WorkspacePainter& view;
    Workspace* ws = nullptr;
    qint64 marker = -1;
    qint64 block = -1;

    annotations::markers& markers() { return ws->get_device()->get_annotations().get_markers(); }
    annotations::tb_manager& blocks() { return ws->get_device()->get_annotations().get_timeblocks(); }

    int row_middle(quint64 channel) const
    {
        return (view.channel_top(channel) + view.channel_bottom(channel)) / 2;
    }
    // On CH 2's trace at a fraction of the trace area.
    QPoint on_trace(double fraction) const
    {
        return QPoint(view.legend_width() + static_cast<int>(fraction * (view.width() - view.legend_width())),
                      row_middle(1));
    }
    // In the marker's circle, under the rows: no channel to snap to.
    QPoint on_circle(qint64 id)
    {
        return QPoint(static_cast<int>(view.sample_to_x(markers().get_marker(id).sample)),
                      view.height() - view.rows().bottom_height);
    }
    // On the block's statistics table; a null point when it shows nowhere.
    QPoint on_table(qint64 id)
    {
        const auto found = blocks().get_timeblock(id);
        const auto [start, end] = found->get_marker_ids();
        const int x = static_cast<int>(
            view.sample_to_x((markers().get_marker(start).sample + markers().get_marker(end).sample) / 2));
        for (int y = view.channel_bottom(0); y < view.height() - view.rows().bottom_height; y += 2) {
            point_at(view, QPoint(x, y));
            if (view.hover_measure() == id)
                return QPoint(x, y);
        }
        return QPoint();
    }
    // The sample under the pixel column at a fraction of the trace area.
    qint64 column_sample(double fraction) const { return view.x_to_sample(on_trace(fraction).x()); }

    // Keys to the focused widget, as a user's go.
    void keys(const QKeySequence& sequence)
    {
        QWidget* focused = QApplication::focusWidget();
        QTest::keySequence(focused != nullptr ? focused : &w, sequence);
    }
    void click(const QPoint& at)
    {
        point_at(view, at);
        QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, at);
    }
};

// The measure dialog a context-menu entry opens, answered by `answer`;
// false when the entry or the dialog did not come.
bool measure_dialog(annotated& a, const QPoint& at, const QString& entry,
                    const std::function<void(MeasureDialog*)>& answer)
{
    QMenu* menu = right_click_menu(a.view, at);
    if (menu == nullptr)
        return false;
    modal_answer<MeasureDialog> dialog(answer);
    return click_entry(menu, entry) && dialog.count() == 1;
}

void click_rising_edges(MeasureDialog* dialog)
{
    QTest::mouseClick(dialog->box(MeasureDialog::rising_edges), Qt::LeftButton);
}

void click_ok(MeasureDialog* dialog)
{
    QTest::mouseClick(dialog->ok_button(), Qt::LeftButton);
}

void click_cancel(MeasureDialog* dialog)
{
    for (Vel_widgets::Vel_button* button : dialog->findChildren<Vel_widgets::Vel_button*>()) {
        if (button->text() == QStringLiteral("Cancel")) {
            QTest::mouseClick(button, Qt::LeftButton);
            return;
        }
    }
    dialog->reject();
}

// The tab's close button clicked from the event loop: whether the save
// question came (it is answered Cancel, and the tab stays).
bool close_asks(MainWindow& w)
{
    auto* close = qobject_cast<Vel_widgets::Vel_tabbarbuttonclosetab*>(
        w.tabBar().tabWidget()->tabBar()->tabButton(0, QTabBar::RightSide));
    if (close == nullptr)
        return false;
    modal_answer<QMessageBox> kept([](QMessageBox* box) { click_box_button(box, QStringLiteral("Cancel")); });
    bool clicked = false;
    QTimer::singleShot(0, close, [&] {
        QTest::mouseClick(close, Qt::LeftButton);
        clicked = true;
    });
    return test_wait::until_serving_events([&] { return clicked; }) && kept.count() == 1 &&
           w.tabBar().tabCount() == 1;
}

} // namespace

TEST_F(WindowTest, EveryAnnotationChangeThroughTheViewAsksBeforeItsTabCloses)
{
    MainWindow& w = window();
    annotated a{w, w.waveformView()};
    a.ws = captured_demo(w, kt4_demo);
    ASSERT_NE(a.ws, nullptr);
    a.view.onFitToScreen();
    ASSERT_TRUE(test_wait::until_serving_events([&] { return !a.view.geometry().animating(); }));
    ASSERT_TRUE(activate(w));
    a.view.repaint();
    // A marker on a sample of its own column, so that a drop in that column
    // leaves it where it was; a block with the standard measures on CH 1.
    auto marker_at = [&](qint64 sample) {
        const qint64 id = a.markers().add_marker(annotations::marker_ordinary);
        a.markers().move_marker(id, sample, annotations::markers::no_channel, 1.0, false, false,
                                annotations::markers::no_bound, annotations::markers::no_bound);
        return id;
    };
    a.marker = marker_at(a.column_sample(0.2));
    ASSERT_EQ(a.view.x_to_sample(a.view.sample_to_x(a.markers().get_marker(a.marker).sample)),
              a.markers().get_marker(a.marker).sample);
    a.block = a.blocks().add_timeblock(marker_at(a.column_sample(0.5)), marker_at(a.column_sample(0.7)), 0);
    for (const MeasurePreset& preset : settings().getMeasureKinds(false))
        a.blocks().get_timeblock(a.block)->add_measure(static_cast<std::uint32_t>(preset.kind),
                                                       static_cast<std::uint8_t>(preset.param));
    a.ws->get_ui()->set_expand_channel(0, true);
    a.view.repaint();
    const QString file = path(QStringLiteral("annotations_saved.orbel"));

    struct action
    {
        const char* what;
        std::function<void()> act;
        // What the file keeps changed: the tab's close asks.
        bool changes;
    };
    const std::size_t markers_at_start = a.markers().count();
    const action actions[] = {
        {"a new marker dropped",
         [&] {
             point_at(a.view, a.on_trace(0.3));
             a.keys(QKeySequence(Qt::CTRL | Qt::Key_M));
             a.click(a.on_trace(0.3));
             EXPECT_EQ(a.markers().count(), markers_at_start + 1);
         },
         true},
        {"a new marker left where it stands for another one, which Esc takes back",
         [&] {
             point_at(a.view, a.on_trace(0.35));
             a.keys(QKeySequence(Qt::CTRL | Qt::Key_M));
             point_at(a.view, a.on_trace(0.4));
             a.keys(QKeySequence(Qt::CTRL | Qt::Key_M));
             a.keys(QKeySequence(Qt::Key_Escape));
             EXPECT_EQ(a.view.mode(), 0);
             EXPECT_EQ(a.markers().count(), markers_at_start + 2);
         },
         true},
        {"a marker picked up and dropped where it lay",
         [&] {
             const QPoint circle = a.on_circle(a.marker);
             a.click(circle);
             ASSERT_EQ(a.view.mode(), WorkspacePainter::mode_move_marker);
             a.click(circle);
             EXPECT_EQ(a.view.mode(), 0);
         },
         false},
        {"a marker picked up, moved and taken back with Esc",
         [&] {
             a.click(a.on_circle(a.marker));
             ASSERT_EQ(a.view.mode(), WorkspacePainter::mode_move_marker);
             point_at(a.view, a.on_trace(0.45));
             a.keys(QKeySequence(Qt::Key_Escape));
             EXPECT_EQ(a.view.mode(), 0);
         },
         false},
        {"a marker picked up and dropped elsewhere",
         [&] {
             a.click(a.on_circle(a.marker));
             a.click(a.on_trace(0.25));
             EXPECT_EQ(a.view.mode(), 0);
         },
         true},
        {"a time block moved",
         [&] {
             const QPoint table = a.on_table(a.block);
             ASSERT_FALSE(table.isNull());
             QMenu* menu = right_click_menu(a.view, table);
             ASSERT_NE(menu, nullptr);
             ASSERT_TRUE(click_entry(menu, QStringLiteral("Move measurement")));
             ASSERT_EQ(a.view.mode(), WorkspacePainter::mode_move_measure);
             a.click(QPoint(table.x() - 60, table.y()));
             EXPECT_EQ(a.view.mode(), 0);
         },
         true},
        {"a measure customised",
         [&] {
             const std::size_t measures = a.blocks().get_timeblock(a.block)->get_measure_keys().size();
             ASSERT_TRUE(measure_dialog(a, a.on_table(a.block), QStringLiteral("Customize this measure"),
                                        [](MeasureDialog* dialog) {
                                            click_rising_edges(dialog);
                                            click_ok(dialog);
                                        }));
             EXPECT_EQ(a.blocks().get_timeblock(a.block)->get_measure_keys().size(), measures + 1);
         },
         true},
        {"the customising dialog cancelled after a change in it",
         [&] {
             ASSERT_TRUE(measure_dialog(a, a.on_table(a.block), QStringLiteral("Customize this measure"),
                                        [](MeasureDialog* dialog) {
                                            click_rising_edges(dialog);
                                            click_cancel(dialog);
                                        }));
         },
         false},
        {"the customising dialog accepted as it opened",
         [&] {
             ASSERT_TRUE(
                 measure_dialog(a, a.on_table(a.block), QStringLiteral("Customize this measure"), click_ok));
         },
         false},
        {"the custom measure dialog cancelled",
         [&] {
             ASSERT_TRUE(
                 measure_dialog(a, a.on_trace(0.9), QStringLiteral("Add custom measure"), click_cancel));
             EXPECT_EQ(a.view.mode(), 0);
         },
         false},
        {"a standard measure placed",
         [&] {
             point_at(a.view, a.on_trace(0.82));
             a.keys(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_M));
             a.click(a.on_trace(0.82));
             a.click(a.on_trace(0.9));
             EXPECT_EQ(a.view.mode(), 0);
             EXPECT_EQ(a.blocks().count(), 2u);
         },
         true},
        {"a marker removed",
         [&] {
             QMenu* menu = right_click_menu(a.view, a.on_circle(a.marker));
             ASSERT_NE(menu, nullptr);
             ASSERT_TRUE(click_entry(menu, QStringLiteral("Remove marker")));
         },
         true},
    };
    for (const action& each : actions) {
        SCOPED_TRACE(each.what);
        ASSERT_TRUE(saved_to(w, file));
        ASSERT_FALSE(WorkspaceTabBar::needsSaving(a.ws));
        each.act();
        const bool unsaved = WorkspaceTabBar::needsSaving(a.ws);
        EXPECT_EQ(unsaved, each.changes)
            << (unsaved ? "the workspace needs saving" : "the workspace stays saved");
        // A close that asked nothing would take the tab away.
        if (unsaved) {
            EXPECT_TRUE(close_asks(w)) << "no save question";
        }
    }
    ASSERT_TRUE(w.tabBar().closeTabWithoutQuestion(0));
}

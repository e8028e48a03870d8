// The figures of time blocks that compute in the background reach the
// waveform view a few times a second, however many blocks end meanwhile, so
// that its repaints leave the cores to the computations; a change the user
// makes still repaints it at once.

#include "dock_helpers.h"
#include "user_actions.h"

#include "common/event_counter.h"
#include "features/annotations/manager.h"
#include "highlevel/workspace/workspace_ui.h"

#include <QTest>

using namespace window_test;

namespace {

// Serves the events posted so far and the ones they post in turn (a notice,
// then the paint it asks for), without waiting for any to come.
void serve_posted()
{
    for (int round = 0; round < 3; ++round)
        QCoreApplication::sendPostedEvents();
}

constexpr int an_hour_ms = 3600 * 1000;

} // namespace

TEST_F(WindowTest, FiguresOfComputingBlocksRepaintTheViewAFewTimesAUsersChangeAtOnce)
{
    MainWindow& w = window();
    WorkspacePainter& view = w.waveformView();
    Workspace* ws = captured_demo(w, kt4_demo);
    ASSERT_NE(ws, nullptr);
    view.onFitToScreen();
    ASSERT_TRUE(test_wait::until_serving_events([&] { return !view.geometry().animating(); }));
    Workspace_device& device = *ws->get_device();
    annotations::manager& notes = device.get_annotations();
    annotations::markers& markers = notes.get_markers();
    annotations::tb_manager& blocks = notes.get_timeblocks();
    const qint64 samples = device.get_trs_manager().get_available_samples();
    const auto marker_at = [&](qint64 sample) {
        const qint64 id = markers.add_marker(annotations::marker_ordinary);
        markers.move_marker(id, sample, annotations::markers::no_channel, 1.0, false, false,
                            annotations::markers::no_bound, annotations::markers::no_bound);
        return id;
    };
    const qint64 start = marker_at(samples / 10);
    const qint64 end = marker_at(samples * 9 / 10);
    // The statistics rows of channel 0 show, with a table for each block.
    ws->get_ui()->set_expand_channel(0, true);
    view.update();
    serve_posted();
    // The dock's sections of the new tab open with an animation; each step
    // lays the window out again and repaints it, the view too. Counting
    // starts once they have settled.
    ASSERT_TRUE(test_wait::until_serving_events([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        return sections_settled(w.toolsPage());
    }));
    serve_posted();

    // No paced notice comes while the blocks compute: every paint counted
    // is one asked for at once.
    device.set_annotation_notice_interval(an_hour_ms);
    event_counter paints(view, QEvent::Paint);
    constexpr int computed_blocks = 12;
    for (int i = 0; i < computed_blocks; ++i) {
        const auto block = blocks.get_timeblock(blocks.add_timeblock(start, end, 0));
        block->add_measure(annotations::measure_edges, 0);
        ASSERT_TRUE(test_wait::until([&] {
            return block->get_state() == annotations::timeblock::state_computed && !blocks.computing();
        }));
        // Whatever its figures ask for is served before the next block.
        serve_posted();
    }
    // Figures that come after a quiet interval show at once; the others wait
    // for the next notice (one notice each repainted the view every time).
    const int gathered = paints.count;
    EXPECT_LE(gathered, 1);

    // It comes an interval after the last, with every block's figures.
    device.set_annotation_notice_interval(paced_notice::default_interval_ms);
    ASSERT_TRUE(test_wait::until_serving_events([&] { return paints.count > gathered; }));
    EXPECT_EQ(view.last_frame_counters().timeblock_tables, computed_blocks);
    keep_window_pictures(w, QStringLiteral("timeblock_figures"), &view);
    if (!qEnvironmentVariableIsEmpty("ZELVARO_RENDER_DIR")) {
        settings().setEnablePrinterFriendlyColors(true);
        view.grab().save(qEnvironmentVariable("ZELVARO_RENDER_DIR") +
                         QStringLiteral("/timeblock_figures_printer.png"));
        settings().setEnablePrinterFriendlyColors(false);
    }

    // A change the user makes repaints at once: "Delete all annotation".
    device.set_annotation_notice_interval(an_hour_ms);
    ASSERT_TRUE(open_sections(w.toolsPage()));
    serve_posted();
    const int before = paints.count;
    QAbstractButton* erase = tools_control<QAbstractButton>(w, QStringLiteral("Delete all annotation"));
    ASSERT_NE(erase, nullptr);
    QTest::mouseClick(erase, Qt::LeftButton);
    serve_posted();
    EXPECT_EQ(blocks.count(), 0u);
    EXPECT_GT(paints.count, before);
    EXPECT_EQ(view.last_frame_counters().timeblock_tables, 0);

    device.set_annotation_notice_interval(paced_notice::default_interval_ms);
    ASSERT_TRUE(w.tabBar().closeTabWithoutQuestion(0));
}

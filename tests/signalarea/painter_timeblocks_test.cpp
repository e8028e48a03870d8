// Time blocks in the waveform view: placing with two clicks, cancelling,
// moving, duplicating, removing and copying, and the clipboard lines.

#include "annotations_fixture.h"
#include "common/wait_serving_events.h"
#include "highlevel/mainwindow/signalarea/measure_texts.h"
#include "highlevel/workspace/family_vt7g.h"
#include "highlevel/workspace/workspace_views.h"
#include "hw/drivers/driver-rmxg/vt7g_config.h"
#include "hw/rm3/rm3_config.h"

#include "common/signal_counter.h"

#include <QSignalSpy>
#include <QTest>

namespace painter_test {
namespace {

using keys_t = std::vector<std::pair<std::uint32_t, std::uint8_t>>;

// Fixture for driving time blocks through the view's own slots. A placement runs in a fixed order:
// the pointer goes to the start, onMeasureAdd puts a start marker there or takes the one under the
// pointer, a press fixes it and creates the block with an end marker that follows the pointer, and
// a second press drops that end. Tests that stop halfway repeat the first steps by hand instead of
// calling place().
class ViewTimeblocks : public AnnotationsFixture
{
protected:
    void SetUp() override
    {
        AnnotationsFixture::SetUp();
        square_capture();
        render();
    }

    // Places a block on a channel from sample `from` to sample `to` with the
    // two presses of the view; returns its id.
    qint64 place(std::uint64_t channel, qint64 from, qint64 to)
    {
        // The pointer must stand on the start sample before onMeasureAdd, which begins the
        // placement from wherever the pointer is.
        point_at_sample(from, channel);
        view->onMeasureAdd();
        render();
        view->annotationPress();
        // Read between the two presses, while the placement is under way; outside of one the view
        // may report -1, as it does after a fit to region.
        const qint64 id = view->placed_measure();
        point_at_sample(to, channel);
        view->annotationPress();
        return id;
    }

    // Switches the device to a rising state clock. The configuration is changed in a local object,
    // so it has to be handed back to take effect. The static_cast is unchecked: it needs a
    // workspace whose device family really is the vt7g one.
    void set_external_clock()
    {
        vt7g::config config = workspace->get_device()->get_vt7g_capture_config();
        config.master_group().state_clk_mode = vt7g::state_clk_mode_t::rising;
        static_cast<workspace_family::vt7g_part&>(workspace->get_device()->family())
            .set_capture_config(config);
    }
};

// Pairs are kind and digits, in table order. With the internal clock a placed block gets kinds 3,
// 0, 2 and 1; on an external clock there is no time base, and kind 3, the total, is left alone.
TEST_F(ViewTimeblocks, StandardMeasureGetsTheBuiltInRows)
{
    const qint64 id = place(2, 120, 480);
    EXPECT_EQ(view->mode(), 0);
    const auto block = blocks().get_timeblock(id);
    EXPECT_EQ(block->get_measure_keys(), (keys_t{{3, 3}, {0, 3}, {2, 3}, {1, 3}}));
    EXPECT_EQ(block->get_channel(), 2u);
    EXPECT_EQ(markers().get_marker(block->get_start_marker_id()).sample, 120);
    EXPECT_EQ(markers().get_marker(block->get_end_marker_id()).sample, 480);

    // The clock changes before the second placement because the rows are chosen when a block is
    // placed.
    set_external_clock();
    const qint64 state_block = place(3, 120, 480);
    EXPECT_EQ(blocks().get_timeblock(state_block)->get_measure_keys(), (keys_t{{3, 3}}))
        << "no frequency on an external clock";
}

TEST_F(ViewTimeblocks, SecondClickOnAForeignMarkerEndsTheBlockThere)
{
    const qint64 foreign = marker_at(420);
    const std::size_t before = markers().count();
    const qint64 id = place(1, 120, 420);
    const auto block = blocks().get_timeblock(id);
    EXPECT_EQ(block->get_end_marker_id(), foreign);
    // One foreign marker before, plus the start marker at 120, makes two. A third would be the end
    // marker that followed the pointer, which the press has to discard when it takes the foreign
    // one.
    EXPECT_EQ(markers().count(), before + 1) << "the temporary end marker is gone";
    ASSERT_TRUE(computed(id));
    // The figures are those of the foreign marker: 300 samples of 40 ns.
    EXPECT_NEAR(block->get_measures().at(0).value(), 300 * 4e-8, 1e-12);
}

// A press on the block's own start marker would leave a block without length, so the block goes.
// Unlike Escape, this keeps the end marker too, although the placement created it.
TEST_F(ViewTimeblocks, SecondClickOnItsOwnStartMarkerRemovesTheBlockKeepsTheMarkers)
{
    const qint64 start = marker_at(200);
    point_at_sample(200, 1);
    view->onMeasureAdd();
    render();
    view->annotationPress();
    const qint64 id = view->placed_measure();
    EXPECT_EQ(blocks().get_timeblock(id)->get_start_marker_id(), start) << "started on the existing marker";
    // Taken now, because the block that knows this id is gone after the next press.
    const qint64 end = blocks().get_timeblock(id)->get_end_marker_id();
    // Back onto the start marker: the end marker follows; the start marker is under the pointer.
    point_at_sample(200, 1);
    // Two markers share sample 200 at this point. The hover must report the start marker and not
    // the end marker in tow, or the press would not test the removal.
    ASSERT_EQ(view->hover_marker(), start);
    view->annotationPress();
    EXPECT_EQ(blocks().count(), 0u);
    EXPECT_NO_THROW(markers().get_marker(start));
    EXPECT_NO_THROW(markers().get_marker(end));
    EXPECT_EQ(view->mode(), 0);
}

// The packet view's filter may name the marker a placement drops: each
// press of the placement brings it up to date, as a marker's drop does.
TEST_F(ViewTimeblocks, DroppingAPlacedMarkerTouchesTheFilterThatNamesIt)
{
    point_at_sample(150, 0);
    view->onMeasureAdd();
    render();
    ASSERT_EQ(markers().count(), 1u);
    PacketViewSet packet = workspace->get_views()->get_packet_settings();
    packet.text = QStringLiteral("[ M%1 ; end ]").arg(markers().at(0).id);
    workspace->get_views()->set_packet_settings(packet);
    view->annotationPress();
    // The touch shows as one space at the end: the text differs from the one set before, while the
    // expression still names the same marker.
    EXPECT_EQ(workspace->get_views()->get_packet_settings().text, packet.text + QStringLiteral(" "));
    point_at_sample(350, 0);
    view->annotationPress();
    EXPECT_EQ(view->mode(), 0);
}

TEST_F(ViewTimeblocks, EscapeRemovesOnlyWhatThePlacementCreated)
{
    // Started on a new marker: everything goes.
    point_at_sample(150, 0);
    view->onMeasureAdd();
    render();
    view->annotationPress();
    point_at_sample(350, 0);
    view->onCancel();
    EXPECT_EQ(blocks().count(), 0u);
    EXPECT_EQ(markers().count(), 0u);

    // Started on the user's marker: that marker stays.
    const qint64 users = marker_at(250);
    // Exactly on the user's marker, so the placement adopts it instead of creating one.
    point_at_sample(250, 0);
    view->onMeasureAdd();
    render();
    view->annotationPress();
    point_at_sample(500, 0);
    // Sent as a key press, where the other two cases call the slot, so both ways to cancel are
    // covered.
    QTest::keyClick(view.get(), Qt::Key_Escape);
    EXPECT_EQ(blocks().count(), 0u);
    ASSERT_EQ(markers().count(), 1u);
    EXPECT_EQ(markers().at(0).id, users);

    // Escape at the first step removes the new start marker.
    view->onMeasureAdd();
    // The pointer still rests at 500, away from the user's marker at 250, so a second marker is
    // created at once, before a paint or a press.
    EXPECT_EQ(markers().count(), 2u);
    view->onCancel();
    EXPECT_EQ(markers().count(), 1u);
}

// A region to fit chosen while a block is being placed: the block stays on
// its channel where it stands, the pointer moving over another row.
TEST_F(ViewTimeblocks, AFitToRegionLeavesABlockBeingPlacedWhereItStands)
{
    point_at_sample(100, 0);
    view->onMeasureAdd();
    render();
    view->annotationPress();
    const qint64 id = view->placed_measure();
    ASSERT_NE(id, -1);
    point_at_sample(300, 0);
    view->onFitToRegion();
    EXPECT_EQ(view->mode(), 9);
    // The placement is over even though its block stays: the view no longer holds an id that
    // pointer moves could act on.
    EXPECT_EQ(view->placed_measure(), -1);
    // A block still in tow would change to channel 4 on this move.
    point_at_sample(400, 4);
    render();
    EXPECT_EQ(blocks().get_timeblock(id)->get_channel(), 0u);
    view->onCancel();
}

TEST_F(ViewTimeblocks, RemovingAllMeasurementsKeepsEveryMarker)
{
    place(0, 100, 300);
    place(1, 200, 600);
    const qint64 trigger = markers().place_trigger_marker(700);
    ASSERT_EQ(blocks().count(), 2u);
    view->onMeasuresRemove();
    EXPECT_EQ(blocks().count(), 0u);
    // Two blocks with two markers each, and the trigger marker: 2 * 2 + 1 = 5.
    EXPECT_EQ(markers().count(), 5u);
    EXPECT_NO_THROW(markers().get_marker(trigger));
}

TEST_F(ViewTimeblocks, RemovingOneNeedsABlock)
{
    const qint64 kept = place(0, 100, 300);
    // The menu target is marker, block and channel, with -1, -1 and no_id for none. The slots act
    // on what was set last, so it is set before the call.
    view->setMenuTarget(-1, -1, WorkspacePainter::no_id);
    view->onMeasureRemove();
    EXPECT_EQ(blocks().count(), 1u) << "no block under the menu removes nothing";
    view->setMenuTarget(-1, kept, WorkspacePainter::no_id);
    view->onMeasureRemove();
    EXPECT_EQ(blocks().count(), 0u);
}

TEST_F(ViewTimeblocks, ClipboardLinesByKind)
{
    struct row
    {
        quint32 kind;
        double value;
        double period;
        const char* line;
    };
    // A negative period means there is no time base. Kind 3 then counts samples, so 1234 reads "1
    // 234 Sa", while 1e-3 with a period is taken as seconds and reads "1.000 000 ms"; kind 0 has
    // no figure to show. Duty cycles are fractions, 0.25 giving 25%. Counts keep six significant
    // digits, hence 1.23457e+06. Kinds 12 and 17 have no label and start at the colon.
    const row rows[] = {
        {6, 0.25, 4e-8, "Average Duty cycle = 25%"},
        {7, 0.5, 4e-8, "Maximum Duty cycle = 50%"},
        {9, 20, 4e-8, "Edges count: 20"},
        {10, 10, 4e-8, "Rising edges count: 10"},
        {11, 1234567, 4e-8, "Falling edges count: 1.23457e+06"},
        {12, 2e-6, 4e-8, ": 2.000 us"},
        {17, 2e-6, 4e-8, ": 2.000 us"},
        {3, 1e-3, 4e-8, "Total Time = 1.000 000 ms"},
        {3, 1234, -1.0, "Total Time = 1 234 Sa"},
        {0, 1000, -1.0, "Average Frequency = "},
    };
    for (const row& r : rows) {
        EXPECT_EQ(measure_texts::clipboard_line(r.kind, r.value, r.period), QString::fromUtf8(r.line))
            << r.kind << " " << r.value;
    }
}

TEST_F(ViewTimeblocks, ClipboardCopiesTheComputedFigures)
{
    const qint64 id = place(0, 100, 500);
    blocks().get_timeblock(id)->add_measure(6, 0);
    blocks().get_timeblock(id)->add_measure(9, 0);
    ASSERT_TRUE(computed(id));
    view->setMenuTarget(-1, id, WorkspacePainter::no_id);
    view->onMeasureClipboard();
    const QStringList lines = clipboard().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 6);
    // 400 samples of 40 ns are 16 us. The 250 kHz below is a period of 4 us, or 100 samples, so
    // the block spans four periods.
    EXPECT_EQ(lines.at(0), QStringLiteral("Total Time = 16.000 us"));
    EXPECT_EQ(lines.at(1), QStringLiteral("Average Frequency = 250.000 kHz"));
    EXPECT_EQ(lines.at(4), QStringLiteral("Average Duty cycle = 50%"));
    // Each line carries the figure the computation found.
    const std::vector<annotations::measure> found = blocks().get_timeblock(id)->get_measures();
    for (std::size_t i = 0; i < found.size(); ++i) {
        EXPECT_EQ(lines.at(static_cast<int>(i)),
                  measure_texts::clipboard_line(found[i].kind(), found[i].value(), 4e-8));
    }
    EXPECT_GT(found.at(5).value(), 0.0) << "edges counted";

    for (const auto& [kind, digits] : blocks().get_timeblock(id)->get_measure_keys()) {
        (void)digits;
        blocks().get_timeblock(id)->remove_measures(kind);
    }
    // The menu target still names the block, which now has no measures. The copy is then a fixed
    // text with two empty labels and a blank line between them.
    view->onMeasureClipboard();
    EXPECT_EQ(clipboard(), QStringLiteral("Time = \n\nDuty Cycle ="));
}

// The grab is the pointer's sample less the block's start. The view shows the beginning of the
// capture while the block starts at 3,000,000,000, past the 2,147,483,647 a signed 32-bit integer
// can hold, so a narrowed grab would wrap and fail the comparison.
TEST_F(ViewTimeblocks, MoveGrabKeepsSamplesBeyondThirtyOneBits)
{
    const qint64 far = 3'000'000'000LL;
    end_all(far + 1000);
    bind(10, 1.0);
    render();
    const qint64 first = marker_at(far);
    const qint64 second = marker_at(far + 100);
    const qint64 id = blocks().add_timeblock(first, second, 0);
    view->setMenuTarget(-1, id, WorkspacePainter::no_id);
    view->onMeasureMove();
    EXPECT_EQ(view->mode(), WorkspacePainter::mode_move_measure);
    EXPECT_EQ(view->measure_grab(), view->cursor_sample() - far);
    view->onCancel();
    EXPECT_EQ(markers().get_marker(first).sample, far);
}

TEST_F(ViewTimeblocks, DuplicateKeepsTheSpanOfItsSource)
{
    // The source spans 700 samples, far more than fit on screen, so a copy cut to the visible part
    // would come out shorter.
    bind(10, 4.0); // 250 samples visible
    render();
    const qint64 first = marker_at(100);
    const qint64 second = marker_at(800);
    const qint64 source = blocks().add_timeblock(first, second, 1);
    blocks().get_timeblock(source)->add_measure(3, 3);
    blocks().get_timeblock(source)->add_measure(6, 0);
    view->setMenuTarget(-1, source, WorkspacePainter::no_id);
    view->onMeasureDuplicate();
    // Duplicating takes the copy in tow at once, which makes it the active measure; this is how
    // its id is found.
    const qint64 copy = view->active_measure();
    ASSERT_NE(copy, source);
    const auto block = blocks().get_timeblock(copy);
    EXPECT_EQ(markers().get_marker(block->get_start_marker_id()).sample, 100);
    EXPECT_EQ(markers().get_marker(block->get_end_marker_id()).sample, 800);
    EXPECT_EQ(block->get_measure_keys(), (keys_t{{3, 3}, {6, 0}}));
    EXPECT_EQ(view->mode(), WorkspacePainter::mode_move_measure);
    // Esc puts the copy back over its source, where it stays.
    view->onCancel();
    EXPECT_EQ(blocks().count(), 2u);
}

TEST_F(ViewTimeblocks, ShowAndHideSwitchTheChannelsStatisticsRows)
{
    // No block here, just a channel: the slots fold and unfold that channel's rows.
    view->setMenuTarget(-1, -1, 3);
    view->onMeasureHide();
    EXPECT_FALSE(workspace->get_ui()->is_expanded_channel(3));
    view->onMeasureShow();
    EXPECT_TRUE(workspace->get_ui()->is_expanded_channel(3));
    const qint64 id = place(5, 100, 300);
    // No channel this time: the row to fold comes from the block, which lies on channel 5.
    view->setMenuTarget(-1, id, WorkspacePainter::no_id);
    view->onMeasureHide();
    EXPECT_FALSE(workspace->get_ui()->is_expanded_channel(5));
}

// The end of a computation repaints the view by itself: no pointer moves.
TEST_F(ViewTimeblocks, FinishedComputationRepaintsTheView)
{
    const qint64 id = place(0, 100, 500);
    ASSERT_TRUE(computed(id));
    // Clears what the first computation left in the queue, so that its repaint is not taken for
    // the one under test.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QSignalSpy painted(view.get(), &WorkspacePainter::cursorHint);
    blocks().get_timeblock(id)->restart();
    ASSERT_TRUE(computed(id));
    // The wait counts signals that arrive while it runs, so the paint it sees comes after the
    // computation was found finished.
    EXPECT_TRUE(painted.wait(test_wait::generous_ms));
}

// A block moved onto another row follows it once; a pointer at rest does not
// restart its computation at every repaint.
TEST_F(ViewTimeblocks, MovedBlockFollowsThePointerToAnotherRowAndSettles)
{
    const qint64 id = place(0, 100, 300);
    ASSERT_TRUE(computed(id));
    // Rows above the target keep their place while the block changes rows.
    workspace->get_ui()->set_expand_channel(0, false);
    // The block is grabbed exactly at its start, so the grab offset is 0 and the start later lands
    // on the pointer's sample, 400.
    point_at_sample(100, 0);
    view->setMenuTarget(-1, id, WorkspacePainter::no_id);
    view->onMeasureMove();
    point_at_sample(400, 4);
    const auto block = blocks().get_timeblock(id);
    EXPECT_EQ(block->get_channel(), 4u);
    EXPECT_EQ(markers().get_marker(block->get_start_marker_id()).sample, 400);
    ASSERT_TRUE(computed(id));
    render();
    render();
    EXPECT_EQ(block->get_state(), annotations::timeblock::state_computed) << "no restart while at rest";

    // Past the end: the block stops with its end on the last sample.
    point_at_sample(950, 4);
    // The block is 200 samples long. Following the pointer to 950 would put its end at 1150; it
    // stops at 1000 instead, and the start at 1000 - 200 = 800, so the length is kept.
    EXPECT_EQ(markers().get_marker(block->get_end_marker_id()).sample, 1000);
    EXPECT_EQ(markers().get_marker(block->get_start_marker_id()).sample, 800);
    view->annotationPress();
    EXPECT_EQ(view->mode(), 0);
    EXPECT_EQ(view->active_measure(), -1);
}

} // namespace
} // namespace painter_test

namespace painter_test {
namespace {

// End to end: a demo capture, a standard measure placed with the view's
// slots, and the table and clipboard showing what the computation found.
class ViewDemoCapture : public AnnotationsFixture
{
protected:
    // Replaces the base fixture's workspace with a demo one that captures for real. The order
    // matters: the demo setting is changed before the workspace is constructed, the view goes
    // before the workspace it was bound to, and a new view is made once the capture has ended.
    void SetUp() override
    {
        AnnotationsFixture::SetUp();
        ZelvaroSet set = settings->getZelvaroSet();
        set.enable_demo_workspace = false;
        settings->setZelvaroSet(set);
        view.reset();
        workspace = std::make_unique<Workspace>(QStringLiteral("6404610-DEMO"), nullptr);
        Workspace_device* device = workspace->get_device();
        rm3::config config = device->get_rm3x_config();
        // With 3000 of the 4000 samples after the trigger, 1000 lie before it.
        config.samples = 4000;
        config.post_trig_samples = 3000;
        device->set_rm3x_config(config);
        // Counting starts before the capture does, so that no early status signal is missed.
        signal_counter done(device, &Workspace_device::needUpdateStatusInfo);
        workspace->start();
        ASSERT_TRUE(test_wait::until_serving_events([&] { return done.count() >= 2; }));
        ASSERT_TRUE(test_wait::until([&] { return device->get_dev_state() == Workspace_device::offline; }));
        make_view();
        // A quarter pixel per sample: the 4000 samples take 1000 pixels, and a block from 500 to
        // 3500 about 750, wide enough for its table to carry text.
        bind(10, 0.25);
        render();
    }
};

TEST_F(ViewDemoCapture, PlacedBlockShowsTheFiguresItsComputationFound)
{
    ASSERT_EQ(transitions().get_available_samples(), 4000);
    point_at_sample(500, 0);
    view->onMeasureAdd();
    render();
    view->annotationPress();
    const qint64 id = view->placed_measure();
    point_at_sample(3500, 0);
    view->annotationPress();
    ASSERT_NE(id, -1);
    ASSERT_TRUE(computed(id));
    const auto block = blocks().get_timeblock(id);
    // Read back instead of assuming 500 and 3500, since a placed marker may snap to an edge
    // nearby.
    const qint64 start = markers().get_marker(block->get_start_marker_id()).sample;
    const qint64 end = markers().get_marker(block->get_end_marker_id()).sample;
    const double period = transitions().get_sampling_period();
    const std::vector<annotations::measure> found = block->get_measures();
    ASSERT_EQ(found.size(), 4u);
    // A tenth of a sampling period as tolerance: a figure off by one sample fails.
    EXPECT_NEAR(found[0].value(), static_cast<double>(end - start) * period, period / 10);

    // Each row of the table carries text beside its label box.
    const QImage image = render();
    save_annotations_picture(image, "demo_capture_block");
    const int top = view->channel_bottom(0) + 1;
    const int left = static_cast<int>(view->sample_to_x(start)) + 1;
    const int right = static_cast<int>(view->sample_to_x(end)) - 1;
    for (int r = 0; r < 4; ++r) {
        // Rows are 16 pixels high, so this is a scan line through the middle of row r; for row 2
        // it is top + 40.
        const int y = top + 16 * r + 1 + 7;
        int text = 0;
        // The row's own fill is the reference, which keeps the check free of theme colours. Pixels
        // further than 60 from it count as text, and more than ten on this one line are required.
        const QColor fill = image.pixelColor(left + 8, y);
        for (int x = left + 8; x < right - 8; ++x) {
            text += near(image.pixelColor(x, y), fill, 60) ? 0 : 1;
        }
        EXPECT_GT(text, 10) << "row " << r;
    }
    view->setMenuTarget(-1, id, WorkspacePainter::no_id);
    view->onMeasureClipboard();
    const QStringList lines = clipboard().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 4);
    for (int r = 0; r < 4; ++r) {
        // Uses the period the device reports, because the demo capture runs at its own rate and
        // the line must match the figure in its unit.
        EXPECT_EQ(lines.at(r), measure_texts::clipboard_line(found[r].kind(), found[r].value(), period));
    }
}

} // namespace
} // namespace painter_test

// The signal-overlay editor's layer while editing: what a one-entry overlay
// shows, strokes in both directions with their undo steps, moving a
// transition with its followers (Ctrl) in the preview, and the handles.

#include "probe_painter.h"

using namespace painter_test;

namespace {

// Channel 0 low over 1000 samples at 1 px per sample (sample s at x = 140 + s).
class PainterOverlayEdit : public ProbeFixture
{
protected:
    // reset_editors gives each test an empty overlay, which the checks for size 0 rely on. The
    // closing render lets the tests use x(), top() and bottom() at once.
    void SetUp() override
    {
        ProbeFixture::SetUp();
        start_all_low();
        end_all(1000);
        editor().reset_editors();
        bind(10, 1.0);
        render();
    }

    // Leaves the stroke or move mode before ending the edition, and does both before the base
    // TearDown, while view and workspace still exist.
    void TearDown() override
    {
        view->setMode(0);
        editor().stopEdition(true);
        ProbeFixture::TearDown();
    }

    Overlay_manager& editor() { return workspace->get_device()->get_trs_editor(); }
    trs::editor::channel_slot& slot() { return *editor().get_editors().at(0); }
    int x(qint64 sample) { return static_cast<int>(view->sample_to_x(sample)); }
    int top() { return view->channel_top(0); }
    int bottom() { return view->channel_bottom(0); }
    int middle() { return (top() + bottom()) / 2; }

    // Compares one pixel column, y1 and y2 included, so a test can tell a change at one sample
    // from changes elsewhere in the picture.
    static bool column_differs(const QImage& a, const QImage& b, int px, int y1, int y2)
    {
        for (int y = y1; y <= y2; ++y) {
            if (a.pixel(px, y) != b.pixel(px, y)) {
                return true;
            }
        }
        return false;
    }
};

// The one entry hands the signal back to the capture, so there is nothing to draw for it; only a
// stroke in progress may show.
TEST_F(PainterOverlayEdit, AnOverlayOfOneEntryShowsOnlyTheStrokePreview)
{
    // The second argument is the span's length in samples. A span of level_none leaves a single
    // entry, where a driven level leaves a start and an end.
    slot().set_level({200, trs::level_none}, 100);
    ASSERT_EQ(slot().size(), 1u);
    editor().set_tool(Overlay_manager::tool_edit);
    // Hovering the low half at sample 100 prepares a low stroke from there. Both pictures use this
    // same pointer, so only the enabled switch can make them differ.
    point_at(x(100), bottom() - 2);
    editor().set_enabled(false);
    const QImage off = render();
    editor().set_enabled(true);
    const QImage on = render();
    EXPECT_TRUE(on == off) << "no band, line or mark";

    // Mode 13 draws the stroke. It is set after the hover render, which fixed its start at 100;
    // the preview then covers 100 to 400, so 250 is inside and 600 outside.
    view->setMode(13);
    point_at(x(400), bottom() - 2);
    const QImage stroke = render();
    EXPECT_TRUE(column_differs(off, stroke, x(250), top() - 2, bottom() + 1)) << "the stroke's band";
    EXPECT_FALSE(column_differs(off, stroke, x(600), top() - 2, bottom() + 1));
    EXPECT_EQ(slot().size(), 1u) << "a preview only";
}

TEST_F(PainterOverlayEdit, AStrokeCommitsTheCrossedSpanInOneUndoStepEitherWay)
{
    editor().set_enabled(true);
    editor().set_tool(Overlay_manager::tool_edit);
    // The level changes only when the pointer leaves the band of h px above and below the middle,
    // so a shaky hand near the middle does not switch it.
    const int h = (bottom() - top()) / 8;
    for (const auto& [from, to] : std::vector<std::pair<qint64, qint64>>{{100, 300}, {300, 100}}) {
        // Ends the previous round's stroke, so that the hover can prepare a new start.
        view->setMode(0);
        point_at(x(from), bottom() - 2);
        render();
        view->setMode(13);
        // Jitter inside the band around the middle keeps the level.
        point_at(x((from + to) / 2), middle() - h + 1);
        render();
        EXPECT_EQ(slot().size(), 0u) << from;
        // One pixel beyond the band switches to high, which commits the low span drawn so far.
        point_at(x(to), middle() - h - 1);
        render();
        const std::vector<trs::editor::ovtrs> overlay = slot().get_overlay();
        ASSERT_EQ(overlay.size(), 2u) << from;
        // Drawn from 300 to 100, the span is still stored from its lower sample, so both
        // directions give the same entries.
        EXPECT_EQ(overlay[0], (trs::editor::ovtrs{100, 0})) << from;
        EXPECT_EQ(overlay[1].sample, 300) << from;
        ASSERT_TRUE(editor().can_undo());
        EXPECT_TRUE(editor().undo());
        EXPECT_EQ(slot().size(), 0u) << "one step undoes the committed part";
    }
}

// The overlay is high from 200 to 400 and from 600 to 700, four entries in all. Two renders of the
// same move, without and with Ctrl, show which edges follow.
TEST_F(PainterOverlayEdit, WithCtrlTheLaterTransitionsMoveAlongInThePreview)
{
    slot().set_level({200, 1}, 200);
    slot().set_level({600, 1}, 100);
    const std::vector<trs::editor::ovtrs> overlay = slot().get_overlay();
    ASSERT_EQ(overlay.size(), 4u);
    editor().set_enabled(true);
    editor().set_tool(Overlay_manager::tool_move);
    // 2 px beside the edge is within the handle's reach. The transition must be hovered before
    // mode 14 starts moving it.
    point_at(x(200) + 2, middle());
    render();
    ASSERT_EQ(view->edit_transition(), 0u);
    view->setMode(14);
    point_at(x(250), middle());
    const QImage alone = render();
    // The probe supplies the modifier keys in place of the keyboard; nothing else changes between
    // the two renders.
    probe->modifiers = Qt::ControlModifier;
    const QImage along = render();
    keep(along, QStringLiteral("overlay_move_ctrl"));
    probe->modifiers = Qt::NoModifier;
    // Alone the first edge moves to 250 and the others stay; with Ctrl all
    // move by 50.
    for (const qint64 sample : {450, 650, 750}) {
        EXPECT_TRUE(column_differs(alone, along, x(sample), middle() - 2, middle() + 2)) << sample;
    }
    EXPECT_FALSE(column_differs(alone, along, x(250), middle() - 2, middle() + 2)) << "both start at 250";
    EXPECT_EQ(slot().get_overlay(), overlay) << "the preview changes nothing";
}

TEST_F(PainterOverlayEdit, ASegmentOfTheCapturedSignalAfterAnotherHasNoHandle)
{
    // High 100 .. 150, then the captured signal from 150 and again from 200.
    slot().set_level({200, trs::level_none}, 100);
    slot().set_level({100, 1}, 50);
    const std::vector<trs::editor::ovtrs> overlay = slot().get_overlay();
    ASSERT_EQ(overlay.size(), 3u);
    ASSERT_EQ(overlay[1], (trs::editor::ovtrs{150, trs::level_none}));
    ASSERT_EQ(overlay[2], (trs::editor::ovtrs{200, trs::level_none}));
    editor().set_enabled(true);
    editor().set_tool(Overlay_manager::tool_move);
    point_at(x(150) + 2, middle());
    render();
    EXPECT_EQ(view->edit_transition(), 1u) << "the edge back to the captured low level";
    // Entry 2 at 200 follows entry 1, which already returned to the captured signal at 150, so the
    // level does not change there and nothing can be grabbed. 0xffffffff means no transition.
    point_at(x(200), bottom() - 1);
    render();
    EXPECT_EQ(view->edit_transition(), 0xffffffffu);
    EXPECT_NE(view->hover_zone(), WorkspacePainter::hover_overlay_handle);
}

TEST_F(PainterOverlayEdit, TheLayerRendersInBothThemes)
{
    slot().set_level({150, 1}, 150);
    slot().set_level({500, 0}, 100);
    editor().set_enabled(true);
    editor().set_tool(Overlay_manager::tool_edit);
    for (const bool light : {false, true}) {
        light_theme(light);
        view->setMode(0);
        // The upper half prepares a high stroke, drawn on to 850, so each picture shows stored
        // high and low spans beside a stroke in progress.
        point_at(x(650), top() + 2);
        render();
        view->setMode(13);
        point_at(x(850), top() + 2);
        const QImage image = render();
        keep(image, light ? QStringLiteral("overlay_light") : QStringLiteral("overlay_dark"));
        EXPECT_EQ(image.pixelColor(3, 3).lightness() >= 128, light);
    }
}

} // namespace

namespace {

// Compares a picture with the pointer far from both edges, at 700, with one near the edge at 400,
// 6 px right of it and 3 px below the middle.
TEST_F(PainterOverlayEdit, AHoveredTransitionIsMarkedWithTheStrongerPen)
{
    slot().set_level({200, 1}, 200);
    editor().set_enabled(true);
    editor().set_tool(Overlay_manager::tool_move);
    point_at(x(700), middle());
    const QImage resting = render();
    point_at(x(400) + 6, middle() + 3);
    const QImage hovered = render();
    EXPECT_EQ(view->hover_zone(), WorkspacePainter::hover_overlay_handle);
    // The edge at 400 is drawn more opaque; the one at 200 is not.
    EXPECT_TRUE(column_differs(resting, hovered, x(400), top() + 2, middle() - 4));
    EXPECT_FALSE(column_differs(resting, hovered, x(200), top() + 2, bottom() - 2));
}

} // namespace

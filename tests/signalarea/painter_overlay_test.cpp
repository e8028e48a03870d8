// The signal-overlay editor's layer: the overlay over the captured trace,
// grab handles of the move tool, and the stroke committed while drawing.

#include "painter_fixture.h"

#include <QDir>

using namespace painter_test;

namespace {

// Channel 0 low over 1000 samples at 1 px per sample (sample s at x = 140 + s).
class PainterOverlay : public PainterFixture
{
protected:
    void SetUp() override
    {
        PainterFixture::SetUp();
        start_all_low();
        end_all(1000);
        editor().reset_editors();
        bind(10, 1.0);
        render();
    }

    void TearDown() override
    {
        view->setMode(0);
        editor().stopEdition(true);
        PainterFixture::TearDown();
    }

    Overlay_manager& editor() { return workspace->get_device()->get_trs_editor(); }
    trs::editor::channel_slot& slot(std::uint64_t channel) { return *editor().get_editors().at(channel); }
    int x(qint64 sample) { return static_cast<int>(view->sample_to_x(sample)); }
    int top() { return view->channel_top(0); }
    int bottom() { return view->channel_bottom(0); }
    int middle() { return (top() + bottom()) / 2; }

    void keep(const QImage& image, const char* name)
    {
        const QString folder = qEnvironmentVariable("SIGNALAREA_PNG_DIR");
        if (!folder.isEmpty()) {
            image.save(QDir(folder).filePath(QString::fromLatin1(name) + QStringLiteral(".png")));
        }
    }

    bool differs(const QImage& a, const QImage& b, int x1, int x2, int y1, int y2)
    {
        for (int px = x1; px <= x2; ++px) {
            for (int py = y1; py <= y2; ++py) {
                if (a.pixel(px, py) != b.pixel(px, py)) {
                    return true;
                }
            }
        }
        return false;
    }
};

TEST_F(PainterOverlay, TheOverlayIsDrawnOverTheTraceUpToTheCaptureEnd)
{
    // The capture's end at x = 940.
    bind(10, 0.8);
    point_at(10, 10);
    editor().set_enabled(false);
    const QImage base = render();
    // High from 200 to 400, then the captured signal again; a second channel
    // whose overlay reaches past the capture's end.
    slot(0).set_level({200, 1}, 200);
    slot(1).set_level({700, 1}, 600);
    EXPECT_TRUE(render() == base) << "nothing while editing is disabled";

    editor().set_enabled(true);
    const QImage image = render();
    keep(image, "overlay");
    EXPECT_TRUE(differs(base, image, x(250), x(350), top() - 1, top() + 1)) << "high level line";
    EXPECT_TRUE(differs(base, image, x(250), x(350), middle(), middle())) << "band";
    EXPECT_TRUE(differs(base, image, x(200), x(200), middle(), middle())) << "edge at the start";
    EXPECT_FALSE(differs(base, image, x(450), x(800), top() - 2, bottom() + 1)) << "nothing past the overlay";
    const int top1 = view->channel_top(1);
    EXPECT_TRUE(differs(base, image, x(950), x(990), top1 - 1, top1 + 1));
    EXPECT_FALSE(differs(base, image, x(1000) + 3, x(1000) + 100, top1 - 2, top1 + 1)) << "not past the end";
}

TEST_F(PainterOverlay, TheMoveToolHighlightsTheTransitionUnderThePointer)
{
    slot(0).set_level({200, 1}, 200);
    editor().set_enabled(true);
    editor().set_tool(Overlay_manager::tool_move);
    point_at(x(400) + 2, middle()); // the edge back to low at 400 (entry 1)
    render();
    EXPECT_EQ(view->edit_slot(), 0u);
    EXPECT_EQ(view->edit_transition(), 1u);
    EXPECT_EQ(view->hover_zone(), WorkspacePainter::hover_overlay_handle);

    point_at(x(700), middle());
    render();
    EXPECT_EQ(view->edit_slot(), WorkspacePainter::no_id);
    EXPECT_EQ(view->edit_transition(), 0xffffffffu);
    EXPECT_EQ(view->hover_zone(), WorkspacePainter::hover_channel_row);
}

TEST_F(PainterOverlay, AMovedTransitionIsPreviewedWithoutChangingTheOverlay)
{
    slot(0).set_level({200, 1}, 200);
    editor().set_enabled(true);
    editor().set_tool(Overlay_manager::tool_move);
    point_at(10, 10);
    const QImage before = render();
    point_at(x(400) + 2, middle());
    render();
    ASSERT_EQ(view->edit_transition(), 1u);
    view->setMode(14);
    point_at(x(600), middle());
    const QImage image = render();
    keep(image, "overlay_move");
    // The edge now shows at 600, the overlay still ends at 400.
    EXPECT_TRUE(differs(before, image, x(600) - 1, x(600) + 1, middle(), middle()));
    EXPECT_EQ(slot(0).at(1).sample, 400);
    EXPECT_EQ(view->edit_transition(), 1u) << "kept while moving";
}

TEST_F(PainterOverlay, AStrokeCommitsItsPartWhenThePointerCrossesTheMiddleBand)
{
    editor().set_enabled(true);
    editor().set_tool(Overlay_manager::tool_edit);
    const int h = (bottom() - top()) / 8;
    // Hovering the low half at sample 100 prepares a low stroke there.
    point_at(x(100), bottom() - 2);
    render();
    view->setMode(13);
    // A small move up, inside the band: still low, nothing committed.
    point_at(x(200), middle() - h + 1);
    render();
    EXPECT_EQ(slot(0).size(), 0u);
    // Across the band: low from 100 to 300 is committed, high goes on.
    point_at(x(300), middle() - h - 1);
    const QImage image = render();
    keep(image, "overlay_stroke");
    const std::vector<trs::editor::ovtrs> overlay = slot(0).get_overlay();
    ASSERT_GE(overlay.size(), 1u);
    EXPECT_EQ(overlay.front(), (trs::editor::ovtrs{100, 0}));
    // Back down while sweeping left: the high span 250 .. 300 is committed too.
    point_at(x(250), middle() + h + 1);
    render();
    const trs::editor::ovtrs at = slot(0).find_nearest(270);
    EXPECT_EQ(at.level, 1);
}

// At 1 px per sample and 40 ns per sample the ruler's ticks lie 250 px
// apart (10 us); tick 1 at x = 390 snaps to sample 251.
TEST_F(PainterOverlay, WithSnapToGridTheStrokeStartsOnTheRulerTick)
{
    editor().set_enabled(true);
    editor().set_tool(Overlay_manager::tool_edit);
    Overlay_manager::grid_settings grid = editor().get_grid();
    grid.snap_to_grid = true;
    editor().set_grid(grid);
    const int h = (bottom() - top()) / 8;
    point_at(390 + 3, bottom() - 2);
    render();
    ASSERT_EQ(view->edit_snap(), 251);
    view->setMode(13);
    point_at(x(330), middle() - h - 1); // away from any tick
    render();
    const std::vector<trs::editor::ovtrs> overlay = slot(0).get_overlay();
    ASSERT_FALSE(overlay.empty());
    EXPECT_EQ(overlay.front(), (trs::editor::ovtrs{251, 0}));
}

} // namespace

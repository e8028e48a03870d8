/*
 * Exercises the signal area's arithmetic without a widget: the mapping between pixels and samples,
 * the eased zooming and moving, the stacking of rows, and the zoom window over a range of values.
 * The geometry tests share a fixture that supplies the hooks ViewGeometry calls, including its
 * clock, so time passes only when a test changes now_ms. A request such as zoom() or move() sets
 * up an animation, and the tests then call step_move() and step_zoom() themselves where a timer
 * would. Fits and restored offsets are checked at once, with no steps in between.
 */
#include "highlevel/mainwindow/signalarea/row_layout.h"
#include "highlevel/mainwindow/signalarea/vac_zoom.h"
#include "highlevel/mainwindow/signalarea/view_geometry.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr double half_pi = 1.57079632679489661923;

// A geometry bound to a workspace of 1000 samples on a 1130-pixel widget
// (130-pixel legend, 1000-pixel trace area), with a clock the test moves.
class Geometry : public ::testing::Test
{
protected:
    // The hooks are positional: the change notification, the timer start, then the clock in
    // milliseconds. Swapping the first two would still compile but would count the wrong events.
    Geometry()
        : geometry(ViewGeometry::hooks{[this] { ++modified; }, [this] { ++timer_starts; },
                                       [this] { return now_ms; }})
    {
        // With these values sample s is drawn at 130 + offset + s * scale, so sample 0 starts at
        // pixel 140. Every expected position in the geometry tests follows from this.
        geometry.bound = true;
        geometry.samples = 1000;
        geometry.width = 1130;
        geometry.legend_width = 130;
        geometry.offset = 10;
        geometry.scale = 1.0;
    }

    // Steps until both animations are idle; the count of steps taken.
    int run_to_end(int limit = 200)
    {
        // The limit turns an animation that never settles into a failed expectation instead of a
        // hang. The clock does not advance in this loop, so a rubber band still waiting out its
        // delay needs now_ms moved on beforehand.
        int steps = 0;
        while (geometry.animating() && steps < limit) {
            geometry.step_move();
            geometry.step_zoom();
            ++steps;
        }
        return steps;
    }

    // The hooks reach these three through the captured this pointer. They are declared before
    // geometry so that they are initialised before it and outlive it.
    qint64 now_ms = 1000;
    int modified = 0;
    int timer_starts = 0;
    ViewGeometry geometry;
};

TEST_F(Geometry, MapsPixelsToSamplesRoundingHalvesUp)
{
    geometry.scale = 4;
    struct row
    {
        qint64 x;
        qint64 sample;
    };
    // At scale 4, x 146 gives (146 - 130 - 10) / 4 = 1.5 and rounds to 2, while x 138 gives -0.5
    // and rounds up to 0, not away from zero to -1. x 137 gives -0.75, hence -1.
    for (const row r : {row{146, 2}, row{145, 1}, row{138, 0}, row{137, -1}, row{140, 0}, row{142, 1}}) {
        EXPECT_EQ(geometry.x_to_sample(r.x), r.sample) << "x " << r.x;
    }
    EXPECT_EQ(geometry.sample_to_x(2), 148);
    EXPECT_DOUBLE_EQ(geometry.x_to_sample_f(146), 1.5);
    EXPECT_EQ(ViewGeometry::round_half_up(-1.5), -1);
    EXPECT_EQ(ViewGeometry::round_half_up(-1.6), -2);
}

TEST_F(Geometry, OneWheelNotchDoublesTheScaleAroundThePointer)
{
    struct row
    {
        bool alt;
        double factor;
    };
    for (const row r : {row{false, 2.0}, row{true, 1.1}}) {
        geometry.scale = 1.0;
        geometry.offset = 10;
        geometry.alt = r.alt;
        geometry.mouse_x = 530;
        // Sample 390 lies under the pointer. Doubling the scale must bring the offset from 10 to
        // 400 - 780 = -380 to hold it there; at factor 1.1 the offset becomes 400 - 429 = -29.
        const qint64 anchor = geometry.x_to_sample(530);
        geometry.zoom(ViewGeometry::zoom_in, 530, 120);
        EXPECT_EQ(geometry.move_anim, ViewGeometry::move_none);
        while (geometry.zoom_anim != ViewGeometry::zoom_stop) {
            geometry.step_zoom();
        }
        EXPECT_NEAR(geometry.scale, r.factor, 1e-9);
        EXPECT_EQ(geometry.sample_to_x(anchor), 530) << "the sample under the pointer stays put";
    }
    EXPECT_GE(modified, 2);
}

TEST_F(Geometry, ASecondNotchInTheSameDirectionStartsHalfWay)
{
    geometry.zoom(ViewGeometry::zoom_in, 530, 120);
    EXPECT_DOUBLE_EQ(geometry.zoom_phase, half_pi);
    geometry.step_zoom();
    // A repeated notch while the first is still running moves the phase on to 2 * half_pi instead
    // of restarting at half_pi. Reversing the direction does restart it.
    geometry.zoom(ViewGeometry::zoom_in, 530, 120);
    EXPECT_DOUBLE_EQ(geometry.zoom_phase, 2 * half_pi);
    geometry.zoom(ViewGeometry::zoom_out, 530, 120);
    EXPECT_DOUBLE_EQ(geometry.zoom_phase, half_pi);
}

TEST_F(Geometry, ZoomingInStopsOnceTheScaleExceedsAFifthOfTheTraceArea)
{
    // Doubling from 1 passes 128, which is still allowed, and ends at 256, the first value above
    // 1000 / 5 = 200. The next notch must then stop on its first step with the scale untouched.
    for (int notch = 0; notch < 20 && geometry.scale <= 200; ++notch) {
        geometry.zoom(ViewGeometry::zoom_in, 530, 120);
        run_to_end();
    }
    EXPECT_GT(geometry.scale, 200);
    EXPECT_LE(geometry.scale, 400) << "at most one step past the limit";
    const double reached = geometry.scale;
    geometry.zoom(ViewGeometry::zoom_in, 530, 120);
    geometry.step_zoom();
    EXPECT_EQ(geometry.zoom_anim, ViewGeometry::zoom_stop);
    EXPECT_DOUBLE_EQ(geometry.scale, reached);
}

TEST_F(Geometry, ZoomingOutStopsWhenTheCaptureIsNarrowerThanAQuarterOfTheWidget)
{
    // There is no early exit here: the surplus notches show that the limit holds. Halving gives
    // 500 and then 250 pixels of capture, and 250 lies between the integer quotients 141 and 282.
    for (int notch = 0; notch < 20; ++notch) {
        geometry.zoom(ViewGeometry::zoom_out, 530, 120);
        run_to_end();
    }
    EXPECT_LT(geometry.scale * 1000, 1130 / 4);
    EXPECT_GT(geometry.scale * 1000, 1130 / 8) << "at most one step past the limit";
}

TEST_F(Geometry, ADragBeyondTheBoundsEasesBackHalfASecondAfterTheLastMove)
{
    geometry.scale = 4; // the capture is wider than the trace area
    geometry.offset = 300;
    geometry.move(ViewGeometry::move_after_drag, 120);
    geometry.step_move(); // the rubber band starts its clock
    EXPECT_EQ(geometry.move_anim, ViewGeometry::move_rubber_band);
    // One millisecond short of the 500 ms delay, a step must leave the offset alone.
    now_ms += 499;
    geometry.step_move();
    EXPECT_EQ(geometry.offset, 300);
    now_ms += 1;
    QList<qint64> offsets;
    while (geometry.move_anim != ViewGeometry::move_none && offsets.size() < 50) {
        geometry.step_move();
        offsets.append(geometry.offset);
    }
    // The eighth step already lands on 10, the left bound; the ninth only sets move_none. The cap
    // of 50 in the loop above keeps a stuck animation from hanging the test.
    ASSERT_EQ(offsets.size(), 9) << "eight easing steps, then the end";
    EXPECT_EQ(offsets.at(7), 10);
    for (int i = 1; i < 8; ++i) {
        EXPECT_LT(offsets.at(i), offsets.at(i - 1));
    }
}

TEST_F(Geometry, TheRubberBandBringsTheEndBackToTwentyPixelsFromTheRightEdge)
{
    geometry.scale = 4; // 4000 pixels of capture
    geometry.offset = -3500;
    // Asked for directly, the rubber band takes its start time in move() itself, so advancing the
    // clock by 500 ms is enough. After a drag, the first step does that instead. The target of
    // -3020 is known before the delay has passed.
    geometry.move(ViewGeometry::move_rubber_band, 120);
    EXPECT_EQ(geometry.h_anim_to, 1000 - 4000 - 20);
    now_ms += 500;
    run_to_end();
    EXPECT_EQ(geometry.sample_to_x(1000), 1130 - 20);
}

TEST_F(Geometry, PagingKeepsTheViewInBounds)
{
    geometry.scale = 4;
    geometry.offset = 10;
    geometry.move(ViewGeometry::move_page_earlier, 120);
    run_to_end();
    EXPECT_EQ(geometry.offset, 10);
    geometry.move(ViewGeometry::move_page_later, 120);
    // A page is the 1000-pixel trace area less 50 pixels, so that neighbouring pages overlap: 10 -
    // 950 = -940.
    EXPECT_EQ(geometry.h_anim_to, 10 - (1000 - 50));
    // Ten notches at once ask for far more than the capture holds, so the view must end at the
    // right bound, -3020. The clock never moves here, so the bound is reached without the rubber
    // band's delay.
    geometry.move(ViewGeometry::move_page_later, 120 * 10);
    for (int i = 0; i < 40; ++i) {
        geometry.step_move();
    }
    EXPECT_EQ(geometry.offset, 1000 - 20 - 4000);
}

TEST_F(Geometry, GoingToTheBeginningClampsTheSample)
{
    geometry.scale = 4;
    geometry.offset = -2000;
    geometry.move_to_begin(-5);
    const qint64 below = geometry.h_anim_to;
    geometry.move_to_begin(0);
    EXPECT_EQ(geometry.h_anim_to, below);
    EXPECT_EQ(below, 20);
    EXPECT_EQ(geometry.move_anim, ViewGeometry::move_page_earlier);
    // The sample is limited to the last one, 999, giving 20 - 3996 = -3976. No steps are run, so
    // only the targets are compared.
    geometry.move_to_begin(1001);
    EXPECT_EQ(geometry.h_anim_to, 20 - 999 * 4);
    geometry.move_to_end(1000);
    EXPECT_EQ(geometry.h_anim_to, 1000 - 4000 - 20);
    EXPECT_EQ(modified, 0) << "going to the beginning or the end does not mark the workspace";
}

TEST_F(Geometry, CentringPutsTheSampleInTheMiddleOfTheTraceArea)
{
    geometry.scale = 4;
    geometry.centre_on(500);
    EXPECT_EQ(geometry.move_anim, ViewGeometry::move_centre);
    // The offset settles at 500 - 500 * 4 = -1500.
    run_to_end();
    EXPECT_EQ(geometry.sample_to_x(500), 130 + 500);
}

TEST_F(Geometry, FittingLeavesTwentyPixelsBesideAScrollBarElseTen)
{
    // Content shorter than the rows area needs no scroll bar, so 10 pixels stay free on each side
    // and 1000 samples share 980 pixels, a scale of 0.98. With content at 300 the right margin
    // grows to 20.
    geometry.content_height = 100;
    geometry.rows_height = 200;
    ASSERT_TRUE(geometry.fit_to_screen());
    EXPECT_EQ(geometry.offset, 10);
    EXPECT_EQ(geometry.sample_to_x(1000), 1130 - 10);
    geometry.content_height = 300;
    ASSERT_TRUE(geometry.fit_to_screen());
    EXPECT_EQ(geometry.sample_to_x(1000), 1130 - 20);
    EXPECT_EQ(modified, 2);
}

TEST_F(Geometry, FitsThatCannotApplyChangeNothing)
{
    geometry.scale = 3;
    geometry.offset = -7;
    EXPECT_FALSE(geometry.need_fit_to_screen(0));
    EXPECT_FALSE(geometry.fit_between(40, 40));
    EXPECT_FALSE(geometry.fit_between(40, 41)) << "980 px per sample is past the zoom limit";
    geometry.mode = 7;
    EXPECT_FALSE(geometry.fit_to_screen());
    // Each refused fit has to leave both values exactly as they were set.
    EXPECT_EQ(geometry.scale, 3);
    EXPECT_EQ(geometry.offset, -7);
    geometry.mode = 0;
    // The ends may come in either order. The 500 samples between them share 980 pixels, a scale of
    // 1.96, and the smaller one lands 10 pixels right of the legend.
    ASSERT_TRUE(geometry.fit_between(600, 100));
    EXPECT_DOUBLE_EQ(geometry.scale, 980.0 / 500);
    EXPECT_EQ(geometry.sample_to_x(100), 130 + 10);
}

TEST_F(Geometry, NothingMovesWithoutAWorkspaceOrWhileTheRegionIsChosen)
{
    geometry.bound = false;
    geometry.zoom(ViewGeometry::zoom_in, 530, 120);
    geometry.move(ViewGeometry::move_page_later, 120);
    EXPECT_FALSE(geometry.animating());
    geometry.bound = true;
    geometry.mode = 8;
    geometry.move(ViewGeometry::move_page_later, 120);
    geometry.zoom(ViewGeometry::zoom_in, 530, 120);
    EXPECT_FALSE(geometry.animating());
    EXPECT_EQ(geometry.offset, 10);
}

TEST_F(Geometry, TheSavedOffsetIsBroughtIntoBounds)
{
    struct row
    {
        double scale;
        qint64 saved;
        qint64 shown;
    };
    // 1000 samples: fitting at scale 0.5; at scale 4 the end lies 100 px short
    // of the right edge at -3100 and comes back to 10 px from it.
    for (const row r :
         {row{4, 50, 10}, row{0.5, -200, 10}, row{4, -3100, 1000 - 10 - 4000}, row{4, -100, -100}}) {
        geometry.scale = r.scale;
        geometry.restore_offset(r.saved);
        EXPECT_EQ(geometry.offset, r.shown) << "saved " << r.saved;
    }
}

TEST(RowLayoutBand, BandUnderTheRowsFollowsTheChannelsAndMarkers)
{
    struct row
    {
        int channels;
        bool marker;
        int band;
    };
    // A marker adds 18 to the band at either channel count: 17 becomes 35 and 22 becomes 40.
    for (const row r : {row{3, false, 17}, row{20, false, 22}, row{3, true, 35}, row{20, true, 40}}) {
        RowLayout layout;
        RowLayout::counts counts;
        counts.rows = counts.legend_rows = r.channels;
        qint64 v_offset = 0;
        layout.layout(counts, r.marker, 800, v_offset);
        EXPECT_EQ(layout.bottom_height, r.band) << r.channels << " channels";
    }
}

TEST(RowLayoutBand, ShortRowsAreStretchedAndAnEmptyListKeepsTheDefaults)
{
    RowLayout layout;
    RowLayout::counts counts;
    counts.rows = counts.legend_rows = 3;
    qint64 v_offset = 40;
    layout.layout(counts, false, 800, v_offset);
    EXPECT_EQ(layout.rows_height, 800 - 50 - 17);
    // The 733 pixels are split 70 to 30 between traces and margins, each row having two margins.
    // Truncation gives 171 and 36, a pitch of 243, and three rows take 729 pixels. They fit, so
    // the old v_offset of 40 drops to 0.
    EXPECT_EQ(layout.trace_height, static_cast<int>(0.7f * 733 / 3));
    EXPECT_EQ(layout.row_margin, static_cast<int>(0.3f * 733 / 6));
    EXPECT_EQ(layout.row_pitch, layout.trace_height + 2 * layout.row_margin);
    EXPECT_EQ(v_offset, 0);

    RowLayout empty;
    v_offset = 0;
    empty.layout(RowLayout::counts{}, false, 800, v_offset);
    EXPECT_EQ(empty.trace_height, 38);
    EXPECT_EQ(empty.row_margin, 5);
    EXPECT_EQ(empty.row_pitch, 48);

    RowLayout tall;
    counts.rows = counts.legend_rows = 40;
    // An offset far past the end is pulled back until the last row meets the bottom of the rows
    // area.
    v_offset = 100000;
    tall.layout(counts, false, 800, v_offset);
    EXPECT_EQ(tall.content_height, 40 * 48);
    EXPECT_EQ(v_offset, tall.content_height - tall.rows_height);
}

TEST(VacZoom, StepsScaleAndKeepTheWindowInsideTheValues)
{
    struct row
    {
        bool in;
        double factor;
        vac_view from;
        double expected_scale;
        double expected_offset;
    };
    // Values 0 .. 100.
    const row rows[] = {
        {true, 2.0, {1, 0}, 2, 25}, // the middle stays: (2-1)*100/(2*2*1)
        {true, 1.2, {2, 10}, 2.4, 10 + 0.2 * 100 / (2 * 1.2 * 2)},
        {false, 2.0, {4, 40}, 2, 40 - 100.0 / 16},
        {true, 2.0, {600, 99.8}, 1000, 99.8},  // capped scale, offset kept
        {true, 2.0, {600, 99.95}, 1000, 99.9}, // ... within the window limit
        {false, 2.0, {1.5, 20}, 1, 0},         // below 1: scale 1, offset back in range
        {false, 2.0, {8, 0}, 4, 0},            // never below 0
    };
    // The visible window is 100 / scale wide, which sets the largest offset. Doubling 600 is
    // capped at 1000, leaving a window of 0.1, so 99.8 is kept but 99.95 falls back to 99.9. At
    // scale 1 the window covers all values and only offset 0 remains.
    for (const row& r : rows) {
        const vac_view out = vac_zoom(r.in, r.factor, r.from, 0, 100);
        EXPECT_DOUBLE_EQ(out.scale, r.expected_scale) << r.from.scale << " " << r.from.offset;
        EXPECT_NEAR(out.offset, r.expected_offset, 1e-9) << r.from.scale << " " << r.from.offset;
    }
}

} // namespace

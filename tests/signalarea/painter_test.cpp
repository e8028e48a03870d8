/*
 * Paints the waveform view into images and checks pixels at places worked out from the view's own
 * geometry, along with the hover, snap and animation values that it reports. A typical test fills
 * the transition stores, sets where the channels end, binds the workspace at an offset and a
 * scale, renders and then probes the image. In these tests a sample lies at legend width + offset
 * + sample * scale, so with the wide legend of 130 and offset 10, sample 0 is at x = 140. Hover
 * and snap values are read after a paint that follows the pointer move. Fixtures for single topics
 * prepare the stores or put a view of their own in place before binding.
 */
#include "painter_fixture.h"

#include "common/wait_serving_events.h"
#include "features/views_storage/decitems/global_store.h"
#include "highlevel/workspace/family_kt.h"
#include "vel_widgets/controls/vel_spinitem.h"
#include "vel_widgets/theme/vel_color.h"

#include <QDir>
#include <QSignalSpy>
#include <QWheelEvent>

#include <atomic>
#include <thread>

using namespace painter_test;

namespace {

// Saves the image where SIGNALAREA_PNG_DIR names a folder, to look at it.
void keep_picture(const QImage& image, const char* name)
{
    const QString folder = qEnvironmentVariable("SIGNALAREA_PNG_DIR");
    if (!folder.isEmpty()) {
        image.save(QDir(folder).filePath(QString::fromLatin1(name) + QStringLiteral(".png")));
    }
}

// Checks both sides of the limit: 654 px still gives the narrow legend and 655 px the wide one.
// Pending events are handled after a resize, before the width is read.
TEST(PainterLegend, LegendIsNarrowBelow655Pixels)
{
    WorkspacePainter view(nullptr);
    view.resize(654, 400);
    view.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(view.legend_width(), 41);
    view.resize(655, 400);
    QCoreApplication::processEvents();
    EXPECT_EQ(view.legend_width(), 130);
}

TEST(PainterLegend, WithoutAWorkspaceTheViewIsWhiteAndLocked)
{
    WorkspacePainter view(nullptr);
    view.workspaceChanged(nullptr, nullptr);
    view.resize(300, 200);
    QImage image(view.size(), QImage::Format_ARGB32);
    // A new QImage has undefined content. Black cannot pass for the expected white, so the white
    // must come from the paint.
    image.fill(Qt::black);
    // The view's own paint, without the welcome page over it.
    view.render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground);
    EXPECT_EQ(image.pixelColor(150, 100), QColor(255, 255, 255));
    EXPECT_FALSE(view.is_unlocked());
}

class Painter : public PainterFixture
{
};

TEST_F(Painter, SavedOffsetIsBroughtIntoBoundsAtBinding)
{
    start_all_low();
    end_all(1000);
    struct row
    {
        qint64 saved;
        double scale;
        qint64 shown;
    };
    // At scale 4 the capture is 4000 px wide; ending 100 px short of the
    // right edge (offset -3100) it comes back to end 10 px from it.
    for (const row r : {row{50, 4, 10}, row{-200, 0.5, 10}, row{-3100, 4, 1000 - 10 - 4000}}) {
        // The offset is in pixels. Saved 50 would leave a gap at the left and returns to 10; at
        // scale 0.5 the capture is 500 px wide and fits, so it also starts at 10.
        bind(r.saved, r.scale);
        EXPECT_EQ(view->geometry().offset, r.shown) << "saved " << r.saved;
        // Unbinding lets the next row go through a full binding again, which is where a saved
        // offset is brought into bounds.
        view->workspaceChanged(workspace.get(), nullptr);
    }
}

TEST_F(Painter, LevelLinesAndEdgesOfASquareWave)
{
    start_all_low();
    add(0, {{100, 1}, {200, 0}, {300, 1}, {400, 0}});
    end_all(800);
    bind(10, 1.0);
    const QImage image = render();
    keep_picture(image, "square_wave");
    const int top = view->channel_top(0);
    const int bottom = view->channel_bottom(0);
    // The row has to start below the 50 px of the ruler and be high enough for its high and low
    // lines to be told apart.
    ASSERT_GT(top, 50);
    ASSERT_GT(bottom, top + 10);
    const QColor colour = channel_color(0);
    struct probe
    {
        qint64 sample;
        bool high;
    };
    // Each probe looks at both lines: the colour must be on the line of the level and missing on
    // the other. Sample 150 lies between the rise at 100 and the fall at 200, so it is high.
    for (const probe p :
         {probe{50, false}, probe{150, true}, probe{250, false}, probe{350, true}, probe{700, false}}) {
        const int x = static_cast<int>(view->sample_to_x(p.sample));
        EXPECT_TRUE(near(image.pixelColor(x, p.high ? top : bottom), colour)) << "sample " << p.sample;
        EXPECT_FALSE(near(image.pixelColor(x, p.high ? bottom : top), colour)) << "sample " << p.sample;
    }
    // The rising edge at 100 joins both lines.
    const int edge = static_cast<int>(view->sample_to_x(100));
    EXPECT_TRUE(near(image.pixelColor(edge, (top + bottom) / 2), colour));
    // Nothing right of the available samples.
    EXPECT_FALSE(near(image.pixelColor(static_cast<int>(view->sample_to_x(800)) + 5, bottom), colour));
}

TEST_F(Painter, DenseTransitionsAreOneSolidBlock)
{
    start_all_low();
    // Ten transitions on samples 400 to 409: two pixels at 5 samples per pixel.
    add(0, {{500, 1}, {501, 0}, {502, 1}});
    add(1,
        {{400, 1}, {401, 0}, {402, 1}, {403, 0}, {404, 1}, {405, 0}, {406, 1}, {407, 0}, {408, 1}, {409, 0}});
    end_all(1000);
    bind(10, 0.2);
    const QImage image = render();
    keep_picture(image, "dense_block");
    const int top = view->channel_top(1);
    const int bottom = view->channel_bottom(1);
    const QColor colour = channel_color(1);
    // Sample 400 at 0.2 px per sample is 80 px past sample 0, so the block covers the columns x1
    // and x1 + 1.
    const int x1 = static_cast<int>(view->sample_to_x(400));
    for (int y = top; y < bottom; ++y) {
        EXPECT_TRUE(near(image.pixelColor(x1, y), colour)) << "y " << y;
    }
    // Low on both sides of the block.
    EXPECT_FALSE(near(image.pixelColor(x1 - 5, top + (bottom - top) / 2), colour));
    // The last of the ten transitions goes to 0, so the trace runs on along the low line; x1 + 10
    // is sample 450.
    EXPECT_TRUE(near(image.pixelColor(x1 + 10, bottom), colour));
}

TEST_F(Painter, SamplesShowCirclesAtTwentyFivePixelsPerSample)
{
    start_all_low();
    add(0, {{10, 1}, {20, 0}});
    end_all(1000);
    bind(10, 25.0);
    const QImage image = render();
    keep_picture(image, "circles");
    const int bottom = view->channel_bottom(0);
    const QColor colour = channel_color(0);
    for (qint64 k = 0; k < 10; ++k) {
        // A sample is 25 px wide, so its middle is 12 px from its left edge. The channel rises at
        // sample 10, which keeps samples 0 to 9 on the low line.
        const int cx = static_cast<int>(view->sample_to_x(k)) + 12;
        // Three pixels above the low line the line itself does not count, so colour here must come
        // from a circle. Eight pixels to the side the circle has ended.
        EXPECT_TRUE(near(image.pixelColor(cx, bottom - 3), colour)) << "circle of sample " << k;
        EXPECT_FALSE(near(image.pixelColor(cx - 8, bottom - 3), colour)) << "between the circles " << k;
    }
}

TEST_F(Painter, RescaledChannelIsDashed)
{
    start_all_low();
    end_all(1000);
    transitions().set_rescaled(2, true);
    bind(10, 1.0);
    const QImage image = render();
    const int y0 = view->channel_bottom(0);
    const int y2 = view->channel_bottom(2);
    int solid = 0;
    int dashed = 0;
    // Samples 10 to 899 at 1 px each are 890 columns. The solid line must fill them all, while the
    // wide limits for the dashed one leave its pattern open.
    for (qint64 s = 10; s < 900; ++s) {
        const int x = static_cast<int>(view->sample_to_x(s));
        solid += near(image.pixelColor(x, y0), channel_color(0)) ? 1 : 0;
        dashed += near(image.pixelColor(x, y2), channel_color(2)) ? 1 : 0;
    }
    EXPECT_EQ(solid, 890);
    EXPECT_GT(dashed, 200);
    EXPECT_LT(dashed, 800);
}

TEST_F(Painter, TraceEndsAtTheSmallestLastSampleOfAllChannels)
{
    start_all_low();
    add(3, {{100, 1}, {700, 0}, {800, 1}});
    end_all(600);
    // Comes after end_all() to give channel 3 a later end than the others. The view stops at the
    // smallest end, 600, so the edges at 700 and 800 must not appear.
    end_channel(3, 900, 1);
    bind(10, 1.0);
    const QImage image = render();
    keep_picture(image, "trace_end");
    const int top = view->channel_top(3);
    const QColor colour = channel_color(3);
    EXPECT_TRUE(near(image.pixelColor(static_cast<int>(view->sample_to_x(590)), top), colour));
    for (qint64 s = 610; s < 990; s += 20) {
        const int x = static_cast<int>(view->sample_to_x(s));
        // The whole height of the row is searched because channel 3 changes level at 700 and 800,
        // so a trace drawn too far could be on either line.
        for (int y = top; y <= view->channel_bottom(3); ++y) {
            ASSERT_FALSE(near(image.pixelColor(x, y), colour)) << "sample " << s << " y " << y;
        }
    }
}

TEST_F(Painter, HoverFollowsTheRowUnderThePointer)
{
    start_all_low();
    end_all(1000);
    bind(10, 1.0);
    render();
    const int middle = (view->channel_top(1) + view->channel_bottom(1)) / 2;
    point_at(500, middle);
    render();
    EXPECT_EQ(view->hover_channel(), 1u);
    EXPECT_EQ(view->hover_zone(), WorkspacePainter::hover_channel_row);
    // The pointer goes straight from a row to the ruler, so the row's hover has to be cleared and
    // not just replaced by another row.
    point_at(500, 20); // over the ruler
    render();
    EXPECT_EQ(view->hover_channel(), WorkspacePainter::no_id);
    EXPECT_EQ(view->hover_zone(), 0);
}

} // namespace

namespace {

// The ruler at 80 px per sample with 40 ns per sample: one step of 100 ns
// spans 200 px, ticks at x = 140 + 200 k.
class Ruler : public PainterFixture
{
protected:
    void bind_ruler(bool v_grid)
    {
        start_all_low();
        end_all(1000);
        // The settings are a copy, changed and written back before the binding, so the first paint
        // already follows v_grid.
        WaveformsSet set = workspace->get_ui()->get_waveforms_set();
        set.v_grid = v_grid;
        workspace->get_ui()->set_waveforms_set(set);
        bind(10, 80.0);
    }

    bool is_background(const QImage& image, int x, int y)
    {
        // A small tolerance, so that even a faint line or the soft edge of a letter counts as
        // drawn.
        return near(image.pixelColor(x, y), background(), 6);
    }

    // The rows overflow the view, so their vertical scroll bar covers the
    // right 20 pixels from the top.
    int scroll_bar_x() const { return view->vertical_thumb().isEmpty() ? view_width : view_width - 20; }
};

TEST_F(Ruler, TicksTwoHundredPixelsApartWithNineSubdivisions)
{
    bind_ruler(true);
    const QImage image = render();
    keep_picture(image, "ruler");
    // Major tick 0 with its label, minor ticks 1 to 4 with theirs.
    EXPECT_FALSE(is_background(image, 140, 30));
    bool label = false;
    for (int x = 150; x < 240 && !label; ++x) {
        for (int y = 5; y < 20 && !label; ++y) {
            label = !is_background(image, x, y);
        }
    }
    EXPECT_TRUE(label) << "the major tick's label";
    for (int k = 1; k <= 4; ++k) {
        const int x = 140 + 200 * k;
        EXPECT_FALSE(is_background(image, x, 42)) << "tick " << k;
        EXPECT_TRUE(is_background(image, x + 10, 42)) << "after tick " << k;
        bool minor_label = false;
        for (int lx = x - 25; lx < x + 25 && !minor_label; ++lx) {
            for (int y = 20; y < 40 && !minor_label; ++y) {
                minor_label = !is_background(image, lx, y);
            }
        }
        EXPECT_TRUE(minor_label) << "label of tick " << k;
        // Subdivisions are 20 px apart, a tenth of a step. All of them reach y = 43, but only the
        // fifth is long enough to reach y = 37.
        for (int j = 1; j <= 9; ++j) {
            const int xj = x + 20 * j;
            // Pixels under the scroll bar say nothing about the ruler. xj grows with j, so the
            // first covered subdivision ends the loop.
            if (xj >= scroll_bar_x()) {
                break;
            }
            EXPECT_FALSE(is_background(image, xj, 43)) << "subdivision " << j << " of tick " << k;
            EXPECT_EQ(is_background(image, xj, 37), j != 5) << "subdivision " << j << " of tick " << k;
        }
    }
}

TEST_F(Ruler, TickUnderThePointerGivesItsSample)
{
    bind_ruler(true);
    point_at(340, 100);
    render();
    EXPECT_EQ(view->edit_snap(), 3); // trunc(100 ns / 40 ns) + 1
    // 250 is 110 px past tick 0, halfway between two subdivision places (240 and 260), so nothing
    // is there to snap to.
    point_at(250, 100);
    render();
    EXPECT_EQ(view->edit_snap(), -1);
}

TEST_F(Ruler, WithoutTheVerticalGridTheTopBandStaysEmpty)
{
    bind_ruler(false);
    const QImage image = render();
    for (int y = 0; y < 50; ++y) {
        // The scroll bar's columns are left out because the bar starts at the top of the view and
        // is drawn with or without the grid.
        for (int x = 0; x < scroll_bar_x(); ++x) {
            ASSERT_TRUE(is_background(image, x, y)) << x << "," << y;
        }
    }
}

} // namespace

namespace {

class PainterLive : public PainterFixture
{
};

// A feeder thread appends square waves to every channel while the
// workspace's data signal drives the repaints; once the feeder is done, a
// paint shows every channel up to the available samples.
TEST_F(PainterLive, FeederThreadFillsTheStoresWhileTheViewRepaints)
{
    start_all_low();
    bind(10, 0.04); // 20000 samples on 800 px
    // The test takes each cursorHint signal as the sign of a paint.
    QSignalSpy paints(view.get(), &WorkspacePainter::cursorHint);
    QSignalSpy changes(workspace.get(), qOverload<bool>(&Workspace::signalChanged));
    std::atomic<bool> done{false};
    // Read before the thread starts, so the feeder works with a fixed number of channels.
    const std::uint64_t count = channels();
    std::thread feeder([&] {
        for (std::uint64_t block = 1; block <= 20; ++block) {
            for (std::uint64_t channel = 0; channel < count; ++channel) {
                trs::channel_store_t store = transitions().get_channel_store(channel);
                // The lock covers one block of one channel and is released between them, so the
                // view can read the stores while they are being filled.
                std::lock_guard<std::mutex> lock(*store.mutex);
                const std::uint64_t period = 20 + channel * 4;
                // Each block starts one period past its first sample, so positions keep rising
                // from block to block. s grows by one period at a time, so s / period grows by one
                // and its lowest bit alternates the level.
                for (std::uint64_t s = (block - 1) * 1000 + period; s <= block * 1000; s += period) {
                    store.transitions->add(s, static_cast<int>((s / period) & 1));
                }
                // Moves the end after the block's edges and under the same lock, so a reader does
                // not find the edges of a block without its end.
                store.transitions->set_end(static_cast<std::int64_t>(block * 1000), 0);
            }
        }
        done = true;
    });
    // After the first data report, a further paint comes only from a repaint
    // that the reports asked for.
    const bool reported = test_wait::until_serving_events([&] { return changes.count() > 0; });
    const int paints_then = paints.count();
    const bool repainted = test_wait::until_serving_events([&] { return paints.count() > paints_then; });
    // Joined before the ASSERTs: they return from the test at once, and destroying a thread that
    // has not been joined ends the program.
    feeder.join();
    ASSERT_TRUE(reported);
    ASSERT_TRUE(repainted) << "the data signal drives repaints";
    ASSERT_TRUE(done.load());
    // The number of available samples can trail behind the stores, so the test waits for all 20
    // blocks of 1000 before the final paint.
    ASSERT_TRUE(
        test_wait::until_serving_events([&] { return transitions().get_available_samples() >= 20000; }));

    const QImage image = render();
    keep_picture(image, "live");
    const qint64 available = transitions().get_available_samples();
    const int end_x = static_cast<int>(view->sample_to_x(available));
    for (std::uint64_t channel = 0; channel < count; ++channel) {
        const int top = view->channel_top(channel);
        const int bottom = view->channel_bottom(channel);
        // Rows under the ruler or the bottom bar are covered by them, and a row that is not laid
        // out has no valid position.
        if (top < 50 || bottom > view_height - view->rows().bottom_height) {
            continue; // scrolled out of the rows area
        }
        const QColor colour = channel_color(channel);
        // Dense square waves: each pixel column near the end carries the colour.
        bool drawn_near_end = false;
        // At 25 samples per pixel, two pixels to the left of the end is 50 samples before it,
        // still inside the data.
        for (int y = top; y <= bottom && !drawn_near_end; ++y) {
            drawn_near_end = near(image.pixelColor(end_x - 2, y), colour);
        }
        EXPECT_TRUE(drawn_near_end) << "channel " << channel;
        for (int y = top; y < bottom; ++y) {
            ASSERT_FALSE(near(image.pixelColor(end_x + 3, y), colour)) << "channel " << channel;
        }
    }
}

} // namespace

namespace {

// A view whose workspace status and progress the test sets.
class StatusPainter : public WorkspacePainter
{
public:
    StatusPainter() : WorkspacePainter(nullptr) {}
    // With code 2 the waveforms are drawn as usual; the tests set 7 for collecting and 14 for a
    // live acquisition.
    unsigned code = 2;
    int progress = 0;

protected:
    // The view takes status and progress from these overrides, so a changed field shows at the
    // next render() with no signal or device involved.
    unsigned statusCode() const override { return code; }
    int statusProgress() const override { return progress; }
};

class PainterStatus : public PainterFixture
{
protected:
    void SetUp() override
    {
        PainterFixture::SetUp();
        auto own = std::make_unique<StatusPainter>();
        // Kept before ownership moves to `view`; it stays valid as long as the fixture's view is
        // not replaced.
        status = own.get();
        view = std::move(own);
        view->resize(view_width, view_height);
        view->show();
        start_all_low();
        end_all(1000);
        bind(10, 0.5);
    }

    bool spinner_shown() const
    {
        // The spinner may not have been created yet, so a missing one counts as not shown.
        const auto* spinner = view->findChild<Vel_widgets::Vel_spinitem*>();
        return spinner && spinner->isVisible();
    }

    bool trace_drawn(const QImage& image)
    {
        const int bottom = view->channel_bottom(0);
        // The bottom is negative when the channel has no row, and the image must not be read
        // there. x = 300 is sample 320 at scale 0.5, well inside the 1000 samples on the low line.
        return bottom >= 0 && near(image.pixelColor(300, bottom), channel_color(0));
    }

    StatusPainter* status = nullptr;
};

TEST_F(PainterStatus, CollectingShowsTheSpinnerAndTheFigureInsteadOfTheWaveforms)
{
    status->code = 7;
    status->progress = 99;
    const QImage at_99 = render();
    keep_picture(at_99, "status_collecting");
    EXPECT_TRUE(spinner_shown());
    EXPECT_FALSE(trace_drawn(at_99));
    status->progress = 100;
    EXPECT_EQ(render(), at_99) << "a finished figure reads 99";
    status->progress = 98;
    // Shows that the figure does change the picture; without this, the equality above could hold
    // because no figure was drawn at all.
    EXPECT_NE(render(), at_99);
}

TEST_F(PainterStatus, LiveAcquisitionDrawsTheWaveformsAndTheProgressBand)
{
    status->code = 14;
    // The band lies over the navigation bar: compared with no progress.
    status->progress = 0;
    // Painted with the same status and no progress, so any difference from the next picture comes
    // from the band alone.
    const QImage base = render();
    status->progress = 50;
    const QImage image = render();
    keep_picture(image, "status_live");
    EXPECT_FALSE(spinner_shown());
    EXPECT_TRUE(trace_drawn(image));
    const int y = view_height - 10;
    EXPECT_NE(image.pixel(10, y), base.pixel(10, y));
    // At 50 percent the band ends in the middle of the view: two pixels to the left of it have
    // changed and two pixels to the right have not. The check at view_height - 32 shows that the
    // band does not reach that high.
    EXPECT_NE(image.pixel(view_width / 2 - 2, y), base.pixel(view_width / 2 - 2, y));
    EXPECT_EQ(image.pixel(view_width / 2 + 2, y), base.pixel(view_width / 2 + 2, y));
    EXPECT_EQ(image.pixel(10, view_height - 32), base.pixel(10, view_height - 32));
    // The band in each theme, under the navigation bar and the view buttons.
    status->progress = 100;
    Vel_widgets::Vel_color* colours = Vel_widgets::Vel_color::instance();
    // The theme is shared by the whole program, so the current one is kept and set again after the
    // loop.
    const int theme = colours->getTheme();
    for (const int each : {Vel_widgets::Vel_color::light_theme, Vel_widgets::Vel_color::dark_theme}) {
        colours->setTheme(each);
        keep_picture(render(),
                     each == Vel_widgets::Vel_color::dark_theme ? "status_live_dark" : "status_live_light");
    }
    colours->setTheme(theme);
}

TEST_F(PainterStatus, AnExportLockDrawsTheBackgroundAndTheSpinnerOnly)
{
    view->setLockedForExport(true);
    const QImage image = render();
    EXPECT_TRUE(spinner_shown());
    EXPECT_FALSE(trace_drawn(image));
    // The points lie where the legend, tick 0 of the ruler, the ruler's middle and the bottom
    // right of the view would otherwise be painted.
    for (const QPoint p : {QPoint(5, 5), QPoint(140, 30), QPoint(600, 20), QPoint(1100, 690)}) {
        EXPECT_TRUE(near(image.pixelColor(p), background(), 6)) << p.x() << "," << p.y();
    }
    view->setLockedForExport(false);
    EXPECT_TRUE(trace_drawn(render()));
}

TEST_F(PainterStatus, PointerShapeFollowsTheHoverAndTheOverlayEditor)
{
    // Rows get their positions during a paint, so one is needed before the middle of a row can be
    // worked out.
    render();
    const int middle = (view->channel_top(0) + view->channel_bottom(0)) / 2;
    point_at(500, middle);
    render();
    EXPECT_EQ(view->cursor().shape(), Qt::ArrowCursor);
    Overlay_manager& editor = workspace->get_device()->get_trs_editor();
    editor.set_tool(Overlay_manager::tool_edit);
    editor.set_enabled(true);
    // The pointer has not moved; a paint alone is enough to change its shape once the editor is
    // on.
    render();
    EXPECT_EQ(view->cursor().shape(), Qt::CrossCursor);
    editor.set_enabled(false);
    editor.set_tool(Overlay_manager::tool_none);
}

} // namespace

namespace {

TEST_F(PainterFixture, SecondChannelOfAnActivePairHasNoRow)
{
    // The view goes before its workspace is replaced; a new one is made once the device's config
    // and capture are in place.
    view.reset();
    workspace = std::make_unique<Workspace>(QStringLiteral("6403124A0001"), nullptr);
    kt::config pairs(hw::model_t::kt4);
    // The first pair, channels 0 and 1, is active and the second, channels 2 and 3, is not.
    pairs.diff_pair = {1, 0};
    // The cast is unchecked, so the workspace has to be made for a device of the KT family.
    static_cast<workspace_family::kt_part&>(workspace->get_device()->family()).set_capture_config(pairs);
    transitions().reset(4e-8, trs::manager::all_channels);
    start_all_low();
    end_all(1000);
    view = std::make_unique<WorkspacePainter>(nullptr);
    view->resize(view_width, view_height);
    view->show();
    bind(10, 0.5);
    const QImage image = render();
    keep_picture(image, "kt_pair");
    EXPECT_GE(view->channel_top(0), 50);
    // -1 means that the channel has no row at all, unlike a row that is merely scrolled out of
    // sight.
    EXPECT_EQ(view->channel_top(1), -1);
    EXPECT_GE(workspace->get_ui()->index_of_channel(1), 0) << "listed, yet drawn in the first channel's row";
    EXPECT_GE(view->channel_top(2), 50);
    EXPECT_GE(view->channel_top(3), 50) << "the second pair is not active";
}

} // namespace

namespace {

class PainterWheel : public PainterFixture
{
protected:
    void wheel(int x, int delta)
    {
        // The null pixel delta leaves the angle delta to drive the wheel; 120 is one notch.
        // sendEvent() delivers at once, so the effect can be checked when this returns.
        QWheelEvent event(QPointF(x, 300), QPointF(x, 300), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(view.get(), &event);
    }

    void set_wheel_scrolls(bool scrolls)
    {
        ZelvaroSet set = settings->getZelvaroSet();
        // True makes the wheel page through time and false makes it zoom, as the two halves of the
        // test show.
        set.enable_wheel_zoom = scrolls;
        settings->setZelvaroSet(set);
    }
};

TEST_F(PainterWheel, WheelZoomsAroundThePointerOrPagesByTheSetting)
{
    start_all_low();
    end_all(1000);
    bind(10, 1.0);
    render();
    set_wheel_scrolls(false);
    const qint64 anchor = view->x_to_sample(530);
    wheel(530, 120);
    // The zoom moves on one step per paint. The limit of 50 keeps the loop from running forever if
    // it never stops; the scale check then fails.
    for (int paint = 0; paint < 50 && view->geometry().zoom_anim != ViewGeometry::zoom_stop; ++paint) {
        render();
    }
    EXPECT_DOUBLE_EQ(view->geometry().scale, 2.0);
    // x = 530 is sample 390 at scale 1. After zooming to scale 2 it must still be there, which
    // takes the offset from 10 to 530 - 130 - 780 = -380.
    EXPECT_EQ(view->sample_to_x(anchor), 530);

    set_wheel_scrolls(true);
    const qint64 offset = view->geometry().offset;
    wheel(530, -120);
    EXPECT_EQ(view->geometry().move_anim, ViewGeometry::move_page_later);
    // A page is the 1000 px of the waveform area less 50 px that stay in sight, so from offset
    // -380 the target is -1330. The animation has only been started here; its target is checked,
    // not its end.
    EXPECT_EQ(view->geometry().h_anim_to, offset - (1000 - 50));
}

} // namespace

namespace {

light_packet_t packet(qint64 channel, qint64 start, qint64 end)
{
    light_packet_t out;
    // The packet's id is the channel that it is drawn under.
    out.id = channel;
    out.start_sample = start;
    out.end_sample = end;
    out.fade = 0;
    return out;
}

class PainterHighlight : public PainterFixture
{
protected:
    void SetUp() override
    {
        PainterFixture::SetUp();
        start_all_low();
        end_all(1000);
        bind(10, 1.0);
    }

    void fade_steps(int count)
    {
        for (int i = 0; i < count; ++i) {
            // Calls the timer's slot directly, so fades run without waiting. One call moves a
            // packet by 5 points: ten calls bring it from 0 to 50.
            view->refreshTimeoutLightPacket();
        }
    }
};

TEST_F(PainterHighlight, PacketsFadeInAsThePreviousOnesFadeOut)
{
    view->onSelectItemsView({packet(0, 100, 200), packet(65535, 0, 10)});
    ASSERT_EQ(view->light_packets().size(), 1) << "channel 65535 is ignored";
    EXPECT_TRUE(view->is_fading());
    fade_steps(10);
    EXPECT_EQ(view->light_packets().at(0).fade, 50);
    // Twenty more steps would make 150; the level stops at 100.
    fade_steps(20);
    EXPECT_EQ(view->light_packets().at(0).fade, 100) << "200 ms to full";

    view->onSelectItemsView({packet(1, 300, 400)});
    fade_steps(4);
    // Packet 1 has reached 4 * 5 = 20 and now starts to leave. Packet 0, still at 80 on its way
    // out, is dropped, because only the last replaced selection fades out.
    view->onSelectItemsView({packet(2, 500, 600)});
    ASSERT_EQ(view->leaving_light_packets().size(), 1);
    EXPECT_EQ(view->leaving_light_packets().at(0).id, 1) << "the first one's fade-out is dropped";
    EXPECT_EQ(view->leaving_light_packets().at(0).fade, 20) << "fades out from the level it reached";
    // The same four steps take packet 1 from 20 to 0, which removes it, and bring packet 2 from 0
    // to 20.
    fade_steps(4);
    EXPECT_TRUE(view->leaving_light_packets().isEmpty());
    EXPECT_EQ(view->light_packets().at(0).fade, 20);

    view->onSelectItemsView({});
    EXPECT_TRUE(view->is_fading()) << "the shown packet still fades out";
    // Packet 2 leaves from 20, so four steps would do; ten make sure that it is gone.
    fade_steps(10);
    view->onSelectItemsView({});
    EXPECT_FALSE(view->is_fading()) << "both lists empty";
}

TEST_F(PainterHighlight, BarUnderTheTraceIsAtLeastTenPixelsWide)
{
    // The second packet starts and ends on sample 500. It has no width of its own, so its bar gets
    // the minimum of 10 px, from 640 to 650.
    view->onSelectItemsView({packet(0, 100, 300), packet(1, 500, 500)});
    // Twenty steps bring the bars to full strength, so they stand out clearly from the background.
    fade_steps(20);
    const QImage image = render();
    keep_picture(image, "highlight");
    struct row
    {
        quint64 channel;
        int x1;
        int x2; // exclusive
    };
    for (const row r : {row{0, 240, 440}, row{1, 640, 650}}) {
        const int y = view->channel_bottom(r.channel) + 7;
        EXPECT_FALSE(near(image.pixelColor(r.x1, y), background(), 6)) << r.channel;
        // x2 is exclusive, so x2 - 1 is the last column of the bar. The checks outside leave a gap
        // of one pixel at either end for soft edges.
        EXPECT_FALSE(near(image.pixelColor(r.x2 - 1, y), background(), 6)) << r.channel;
        EXPECT_TRUE(near(image.pixelColor(r.x2 + 1, y), background(), 6)) << r.channel;
        EXPECT_TRUE(near(image.pixelColor(r.x1 - 2, y), background(), 6)) << r.channel;
    }
}

} // namespace

namespace {

// Decoded items of one decoder on channel 0, at 1 px per sample.
class PainterDecoded : public PainterFixture
{
protected:
    static constexpr script::id source = 7;

    // Does not bind the view: the tests bind at the scale that they need.
    void SetUp() override
    {
        PainterFixture::SetUp();
        start_all_low();
        end_all(1000);
        workspace->get_ui()->add_decoder_entry(source);
        workspace->get_ui()->set_decoder_shown(source, true);
    }

    void add_item(qint64 start, qint64 end, quint8 emphasis = 0,
                  const QStringList& content = {QStringLiteral("A")}, const QList<qint64>& points = {},
                  const QList<script::dec_item::sample_point>& types = {})
    {
        // Points and types belong together by index: the first type gives the shape at the first
        // point.
        workspace->get_device()->get_decitems_store().add_item(source, 0, start, end, content, points, types,
                                                               emphasis);
    }

    // Whether anything differs from the base picture inside the strip of
    // channel 0 between the samples.
    bool strip_drawn(const QImage& base, const QImage& image, qint64 start, qint64 end)
    {
        // Looks at 20 pixel rows around the middle of the channel's row, at the places of the
        // current layout. Both pictures must therefore have been painted with the same scale,
        // offset and rows.
        const int middle = (view->channel_top(0) + view->channel_bottom(0)) / 2;
        for (int x = static_cast<int>(view->sample_to_x(start)); x < view->sample_to_x(end); ++x) {
            for (int y = middle - 10; y < middle + 10; ++y) {
                if (image.pixel(x, y) != base.pixel(x, y)) {
                    return true;
                }
            }
        }
        return false;
    }
};

TEST_F(PainterDecoded, ItemsNarrowerThanThreePixelsAreNotDrawn)
{
    struct row
    {
        double scale;
        qint64 length;
        bool drawn;
    };
    // The width in pixels decides, not the number of samples: 6 samples at 0.5 make 3 px and are
    // drawn, 5 make 2.5 px and are not.
    for (const row r : {row{1.0, 3, true}, row{1.0, 2, false}, row{0.5, 6, true}, row{0.5, 5, false}}) {
        // Removes the item of the row before, which would otherwise be in the base picture as
        // well.
        workspace->get_device()->get_decitems_store().clear_all();
        bind(10, r.scale);
        const QImage base = render();
        add_item(100, 100 + r.length);
        const QImage image = render();
        EXPECT_EQ(strip_drawn(base, image, 100, 100 + r.length), r.drawn)
            << r.length << " samples at " << r.scale << " px per sample";
        view->workspaceChanged(workspace.get(), nullptr);
    }
}

TEST_F(PainterDecoded, EmphasisPointsAndTheOverlayEditor)
{
    bind(10, 1.0);
    const QImage base = render();
    // The texts go from long to short, so the view can fall back to a shorter one when the item is
    // too narrow for the first.
    add_item(100, 200, script::dec_item::emphasis_error,
             {QStringLiteral("a long text that cannot fit"), QStringLiteral("mid"), QStringLiteral("m")});
    add_item(300, 400, 0, {QStringLiteral("ignored")}, {320, 340},
             {script::dec_item::sample_point::up, script::dec_item::sample_point::down});
    const QImage image = render();
    keep_picture(image, "decoded_items");
    const int middle = (view->channel_top(0) + view->channel_bottom(0)) / 2;
    const int left = static_cast<int>(view->sample_to_x(100));
    // The frame runs just outside the item, one pixel to the left of its first sample.
    EXPECT_TRUE(near(image.pixelColor(left - 1, middle), Vel_widgets::Vel_color::getColor(14), 60))
        << "red frame of an error";
    EXPECT_TRUE(strip_drawn(base, image, 140, 160)) << "the text that fits";
    // The strip is two columns wide, 319 and 320 in samples, so it holds little more than the
    // triangle's centre.
    EXPECT_TRUE(strip_drawn(base, image, 319, 321)) << "up triangle";
    EXPECT_TRUE(strip_drawn(base, image, 339, 341)) << "down triangle";
    EXPECT_FALSE(strip_drawn(render(), image, 300, 310)) << "no text beside the points";

    point_at(static_cast<int>(view->sample_to_x(150)), middle);
    render();
    // Stops the test when nothing is hovered, since the value is read next.
    ASSERT_TRUE(view->hover_dec_item().has_value());
    EXPECT_EQ(view->hover_dec_item()->start, 100);

    Overlay_manager& editor = workspace->get_device()->get_trs_editor();
    editor.set_enabled(true);
    // The pointer leaves the view, so that no hover effect adds a difference to the comparison
    // with the base picture, which was painted before any item was there.
    point_at(-1, -1);
    const QImage editing = render();
    EXPECT_FALSE(strip_drawn(base, editing, 100, 400)) << "no item while the overlay editor is on";
    editor.set_enabled(false);
}

} // namespace

namespace {

TEST_F(PainterFixture, ViewButtonsFollowTheBottomRightCorner)
{
    start_all_low();
    end_all(1000);
    bind(10, 1.0);
    // The second size shows that the buttons move with the corner: their places are counted from
    // the right and bottom edges, 20 px apart.
    for (const QSize size : {QSize(view_width, view_height), QSize(900, 500)}) {
        view->resize(size);
        QCoreApplication::processEvents();
        const QImage image = render();
        keep_picture(image, "view_buttons");
        struct row
        {
            int right_offset;
            int code;
        };
        for (const row r :
             {row{78, WorkspacePainter::hover_zoom_in}, row{58, WorkspacePainter::hover_fit},
              row{38, WorkspacePainter::hover_fit_region}, row{18, WorkspacePainter::hover_zoom_out}}) {
            bool icon = false;
            // Searches the inner 12 x 12 pixels of the button for anything that differs from the
            // background, so the shape of the icon does not matter.
            for (int x = size.width() - r.right_offset + 2; x < size.width() - r.right_offset + 14 && !icon;
                 ++x) {
                for (int y = size.height() - 19; y < size.height() - 7 && !icon; ++y) {
                    icon = !near(image.pixelColor(x, y), background(), 6);
                }
            }
            EXPECT_TRUE(icon) << "button " << r.code << " at width " << size.width();
            // Points at the middle of the button; zone and pointer shape are then settled by the
            // paint that follows.
            point_at(size.width() - r.right_offset + 8, size.height() - 13);
            render();
            EXPECT_EQ(view->hover_zone(), r.code);
            EXPECT_EQ(view->cursor().shape(), Qt::PointingHandCursor);
        }
        // Takes the pointer out of the view, so the icons at the next size are searched in a
        // picture without a hovered button.
        point_at(-1, -1);
    }
}

} // namespace

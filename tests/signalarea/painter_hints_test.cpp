// Hover aids of a channel row: the dimension lines and the cursor hint of
// the period under the pointer, the edge-navigation arrows and the device
// memory marks of a KT device.

#include "painter_fixture.h"

#include "global/textformat/textformat.h"
#include "highlevel/workspace/family_kt.h"
#include "highlevel/workspace/family_vt7g.h"

#include <QDir>
#include <QTest>

using namespace painter_test;

namespace {

void keep_hint_picture(const QImage& image, const char* name)
{
    const QString folder = qEnvironmentVariable("SIGNALAREA_PNG_DIR");
    if (!folder.isEmpty()) {
        image.save(QDir(folder).filePath(QString::fromLatin1(name) + QStringLiteral(".png")));
    }
}

// Channel 0 carries a 1 kHz square wave sampled at 1 MHz: 500 samples high,
// 500 low, from sample 500 on; 0.2 px per sample, the view from sample 0.
class PainterHints : public PainterFixture
{
protected:
    void SetUp() override
    {
        PainterFixture::SetUp();
        std::vector<std::pair<std::uint64_t, int>> wave;
        for (int k = 1; k < 10; ++k) {
            wave.push_back({static_cast<std::uint64_t>(500 * k), k % 2});
        }
        fill(wave, 5000);
    }

    // Channel 0 low from sample 0, then the transitions, up to the end.
    void fill(const std::vector<std::pair<std::uint64_t, int>>& wave, std::int64_t end)
    {
        view.reset();
        transitions().reset(1e-6, trs::manager::all_channels);
        start_all_low();
        add(0, wave);
        end_all(end);
        view = std::make_unique<WorkspacePainter>(nullptr);
        view->resize(view_width, view_height);
        view->show();
    }

    int row_middle(quint64 channel)
    {
        return (view->channel_top(channel) + view->channel_bottom(channel)) / 2;
    }

    // Renders once to lay out the rows, then with the pointer over `sample` on channel 0.
    QImage point_at_sample(qint64 sample)
    {
        render();
        point_at(static_cast<int>(view->sample_to_x(sample)), row_middle(0));
        return render();
    }
};

TEST_F(PainterHints, AHighPulseIsDescribedWithTheFollowingLowTime)
{
    bind(10, 0.2);
    const QImage base = render();
    // Over the high pulse 1500 .. 2000; the low time 2000 .. 2500 follows.
    const QImage image = point_at_sample(1700);
    keep_hint_picture(image, "dimension_lines");
    const WorkspacePainter::cursor_txt& hint = view->cursor_hint();
    const QString half = TextFormat::formatValue(500e-6, -1);
    EXPECT_TRUE(hint.high_first);
    EXPECT_EQ(hint.t_high, QStringLiteral("T<SUB>H</SUB> = ") + half);
    EXPECT_EQ(hint.t_low, QStringLiteral("T<SUB>L</SUB> = ") + half);
    EXPECT_EQ(hint.frequency, QStringLiteral("F = ") + TextFormat::formatFrequency(1000.0, 3));
    EXPECT_EQ(hint.duty, QStringLiteral("D = 50.00"));
    EXPECT_TRUE(hint.text.isEmpty());

    // Arrowheads at both ends of both segments, a quarter of the trace
    // height above its bottom.
    const int y = view->channel_bottom(0) - (view->channel_bottom(0) - view->channel_top(0)) / 4;
    for (const qint64 edge : {1500, 2000, 2500}) {
        const int x = static_cast<int>(view->sample_to_x(edge));
        bool drawn = false;
        for (int dx = -6; dx <= 6 && !drawn; ++dx) {
            drawn = image.pixel(x + dx, y) != base.pixel(x + dx, y);
        }
        EXPECT_TRUE(drawn) << "dimension line at " << edge;
    }
    // The third segment carries none.
    const int x3 = static_cast<int>(view->sample_to_x(2750));
    EXPECT_EQ(image.pixel(x3, y), base.pixel(x3, y));
}

// Pulses of 200, 800 and 600 samples at 1 MHz; the last segment runs into
// the data's end. The read-out gives the level under the pointer first, then
// the following segment's, or the preceding one's when the following runs
// into the end; over the last segment nothing. The same at a zoom where the
// trace merges the short pulse with its neighbours into one block.
TEST_F(PainterHints, TheReadOutDescribesThePulseUnderThePointerAtEveryZoom)
{
    view->hide();
    fill({{1000, 1}, {1200, 0}, {2000, 1}, {2600, 0}}, 3000);
    struct row
    {
        qint64 sample;
        bool high_first;
        const char* t_high; // in microseconds; empty: none
        const char* t_low;
        const char* duty;
    };
    const row rows[] = {
        {1100, true, "200", "800", "20.00"},  // high, the low after it
        {1500, false, "600", "800", "42.86"}, // low, the high after it
        {2300, true, "600", "800", "42.86"},  // high, the low before it
        {500, false, "200", "1000", "16.67"}, // the first segment
        {2800, true, "", "", ""},             // the last one
    };
    const auto us = [](const char* text) {
        return *text ? TextFormat::formatValue(QByteArray(text).toDouble() * 1e-6, -1) : QString();
    };
    // At 0.01 px per sample the 200-sample pulse is 2 px wide: merged.
    for (const double scale : {0.2, 0.01}) {
        for (const row& r : rows) {
            SCOPED_TRACE(std::to_string(scale) + " at " + std::to_string(r.sample));
            bind(10, scale);
            point_at_sample(r.sample);
            const WorkspacePainter::cursor_txt& hint = view->cursor_hint();
            EXPECT_EQ(hint.high_first, r.high_first);
            EXPECT_EQ(hint.t_high, *r.t_high ? QStringLiteral("T<SUB>H</SUB> = ") + us(r.t_high) : QString());
            EXPECT_EQ(hint.t_low, *r.t_low ? QStringLiteral("T<SUB>L</SUB> = ") + us(r.t_low) : QString());
            EXPECT_EQ(hint.duty, *r.duty ? QStringLiteral("D = ") + r.duty : QString());
            EXPECT_EQ(hint.frequency.isEmpty(), *r.duty == 0);
            view->workspaceChanged(workspace.get(), nullptr);
        }
    }
}

TEST_F(PainterHints, PrinterFriendlyColoursKeepTheLinesVisible)
{
    ZelvaroSet set = settings->getZelvaroSet();
    set.enable_printer_friendly_colors = true;
    settings->setZelvaroSet(set);
    bind(10, 0.2);
    const QImage base = render();
    const QImage image = point_at_sample(1700);
    keep_hint_picture(image, "dimension_lines_printer");
    const int y = view->channel_bottom(0) - (view->channel_bottom(0) - view->channel_top(0)) / 4;
    const int x = static_cast<int>(view->sample_to_x(1500));
    EXPECT_NE(image.pixel(x + 2, y), base.pixel(x + 2, y));
    EXPECT_GE(background().lightness(), 128) << "a light ground";
}

TEST_F(PainterHints, InFitToRegionModeNoHintIsMade)
{
    bind(10, 0.2);
    for (const int mode : {9, 10}) {
        view->setMode(mode);
        point_at_sample(1700);
        EXPECT_TRUE(view->cursor_hint().t_high.isEmpty()) << mode;
        EXPECT_TRUE(view->cursor_hint().frequency.isEmpty()) << mode;
    }
    view->setMode(0);
    point_at_sample(1700);
    EXPECT_FALSE(view->cursor_hint().t_high.isEmpty()) << "idle again";
}

TEST_F(PainterHints, EdgeArrowsOnlyWhereSamplesLieOutsideTheView)
{
    struct row
    {
        double first_sample; // of the view
        int x;               // pointer
        int zone;            // expected hover zone
    };
    const int right = view_width - 20;
    const row rows[] = {
        {0, 150, WorkspacePainter::hover_channel_row},      // at sample 0: no left arrow
        {1000, 150, WorkspacePainter::hover_arrow_left},    // samples left of the view
        {1000, right, WorkspacePainter::hover_arrow_right}, // samples right of it
        {4100, right, WorkspacePainter::hover_channel_row}, // the view reaches the end
    };
    for (const row& r : rows) {
        bind(10 - static_cast<qint64>(r.first_sample * 1.0), 1.0);
        render();
        point_at(600, row_middle(0));
        const QImage base = render();
        point_at(r.x, row_middle(0));
        const QImage image = render();
        EXPECT_EQ(view->hover_zone(), r.zone) << r.first_sample << " at x " << r.x;
        // The block's corner is filled; the chevron's middle is cut out.
        // On the right, left of the rows' vertical scroll bar (the right 20 px).
        const int corner_x = r.x < 600 ? 131 : view_width - 38;
        const int top = view->channel_top(0) + 1;
        EXPECT_EQ(image.pixel(corner_x, top) != base.pixel(corner_x, top),
                  r.zone != WorkspacePainter::hover_channel_row)
            << r.first_sample << " at x " << r.x;
        if (r.zone == WorkspacePainter::hover_arrow_left) {
            keep_hint_picture(image, "edge_arrow");
        }
        view->workspaceChanged(workspace.get(), nullptr);
    }
}

TEST_F(PainterHints, ExternalClockGivesSampleCountsAndNoFrequency)
{
    view.reset();
    workspace = std::make_unique<Workspace>(QStringLiteral("6405732A0001"), nullptr);
    vt7g::config config = workspace->get_device()->get_vt7g_capture_config();
    config.master_group().state_clk_mode = vt7g::state_clk_mode_t::rising;
    static_cast<workspace_family::vt7g_part&>(workspace->get_device()->family()).set_capture_config(config);
    ASSERT_TRUE(workspace->get_device()->get_external_clock_mode());
    std::vector<std::pair<std::uint64_t, int>> wave;
    for (int k = 1; k < 10; ++k) {
        wave.push_back({static_cast<std::uint64_t>(500 * k), k % 2});
    }
    fill(wave, 5000);
    bind(10, 0.2);
    point_at_sample(1700);
    const WorkspacePainter::cursor_txt& hint = view->cursor_hint();
    EXPECT_EQ(hint.t_high, QStringLiteral("T<SUB>H</SUB> = ") + TextFormat::formatSamples(500, -1));
    EXPECT_TRUE(hint.frequency.isEmpty());
    EXPECT_EQ(hint.duty, QStringLiteral("D = 50.00"));
}

TEST_F(PainterHints, APressOnAnEdgeArrowBringsThatEdgeTwentyPixelsInside)
{
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    struct row
    {
        int x;       // the pointer, over one arrow
        qint64 edge; // the edge it brings into the view
        int edge_x;  // where that edge comes
    };
    // The view shows samples 990 .. 1990; edges every 500 samples. The
    // right arrow is pressed left of the rows' scroll bar (the right 20 px),
    // which takes the presses on it.
    const row rows[] = {{150, 500, 130 + 20}, {view_width - 30, 2000, view_width - 20}};
    for (const row& r : rows) {
        bind(10 - 1000, 1.0);
        render();
        const QPoint at(r.x, row_middle(0));
        point_at(at.x(), at.y());
        render();
        QTest::mousePress(view.get(), Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseRelease(view.get(), Qt::LeftButton, Qt::NoModifier, at);
        for (int paint = 0; paint < 50 && view->geometry().animating(); ++paint) {
            render();
        }
        EXPECT_EQ(view->sample_to_x(r.edge), r.edge_x) << r.x;
        view->workspaceChanged(workspace.get(), nullptr);
    }
}

class PainterMemory : public PainterFixture
{
protected:
    void SetUp() override
    {
        PainterFixture::SetUp();
        view.reset();
        workspace = std::make_unique<Workspace>(QStringLiteral("6403124A0001"), nullptr);
        kt::config config = workspace->get_device()->get_kt_config();
        config.cap_depth = 2000000;
        config.gen_depth = 0;
        // Channels 0 (push-pull) and 2 (open drain) drive their pins.
        config.probe_mode = {1, 0, 2, 0};
        workspace->get_device()->set_kt_config(config);
        transitions().reset(4e-8, trs::manager::all_channels);
        start_all_low();
        end_all(4000000);
        view = std::make_unique<WorkspacePainter>(nullptr);
        view->resize(view_width, view_height);
        view->show();
    }
};

TEST_F(PainterMemory, CaptureDepthShowsAGreenBarAndATooltip)
{
    bind(10, 1000.0 / 4000000);
    render();
    const int bottom = view->channel_bottom(0);
    point_at(300, bottom + 20); // away from the marks
    const QImage image = render();
    keep_hint_picture(image, "device_memory");
    const int end = static_cast<int>(view->sample_to_x(2000000));
    EXPECT_TRUE(near(image.pixelColor(200, bottom - 3), QColor(163, 217, 119), 10)) << "capture bar";
    EXPECT_FALSE(near(image.pixelColor(end + 5, bottom - 3), QColor(163, 217, 119), 10))
        << "ends at the depth";
    EXPECT_FALSE(near(image.pixelColor(200, bottom - 7), QColor(255, 143, 128), 30)) << "no generator bar";
    EXPECT_TRUE(view->tooltip_text().isEmpty());
    // On the output channels only.
    for (const quint64 channel : {1u, 2u, 3u}) {
        EXPECT_EQ(near(image.pixelColor(200, view->channel_bottom(channel) - 3), QColor(163, 217, 119), 10),
                  channel == 2)
            << channel;
    }

    point_at(200, bottom - 5);
    render();
    EXPECT_EQ(view->tooltip_text(),
              QStringLiteral("Device memory:\n - Capture period: %1\n - Generator period: %2")
                  .arg(TextFormat::formatValue(2000000.0 / workspace->get_device()->get_kt_config().clk, -1),
                       TextFormat::formatValue(0.0, -1)));
}

} // namespace

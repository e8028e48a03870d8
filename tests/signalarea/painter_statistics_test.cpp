// Statistics tables under the channel rows: the texts of the rows, the
// frame by table width, the hover, and a pass that outlives a broken block.

#include "annotations_fixture.h"
#include "highlevel/mainwindow/signalarea/measure_texts.h"

namespace painter_test {
namespace {

TEST(MeasureTexts, TableValuesByKind)
{
    struct row
    {
        quint32 kind;
        double value;
        qint8 digits;
        bool state_mode;
        const char* text;
    };
    const row rows[] = {
        {7, 0.996, 0, false, "100%"},
        {8, 0.9951, 0, false, "100%"},
        {7, 0.994, 0, false, "99%"},
        {8, 0.5, 0, false, "50%"},
        {6, 0.496, 0, false, "50%"},
        {6, 1.0, 0, false, "100%"},
        {9, 1234567, 0, false, "1.23457e+06"},
        {10, 42, 0, false, "42"},
        {11, 999999, 0, false, "999999"},
        {0, 1000, 3, false, "1.00 kHz"},
        {0, 1000, 3, true, ""},
        {2, 5e6, 4, true, ""},
        {3, 1.5e-3, 3, false, "1.50 ms"},
        {3, 1500.9, -1, true, "1 500 Sa"},
        {14, 2e-6, -1, false, "2.000 us"},
        {15, 42.0, -1, true, "42 Sa"},
        {18, 1.0, 3, false, ""},
        {255, 1.0, 3, false, ""},
    };
    for (const row& r : rows) {
        EXPECT_EQ(measure_texts::table_value(r.kind, r.value, r.digits, r.state_mode),
                  QString::fromUtf8(r.text))
            << r.kind << " " << r.value;
    }
    EXPECT_EQ(measure_texts::label(4), QStringLiteral("T    "));
    EXPECT_EQ(measure_texts::subscript(4), QStringLiteral("   hi "));
    EXPECT_TRUE(measure_texts::label(9).isEmpty()) << "edge counts draw an icon";
}

class ViewStatistics : public AnnotationsFixture
{
protected:
    void SetUp() override
    {
        AnnotationsFixture::SetUp();
        square_capture();
        render();
    }

    qint64 block(qint64 from, qint64 to, std::uint64_t channel, std::vector<std::uint32_t> kinds)
    {
        const qint64 id = blocks().add_timeblock(marker_at(from), marker_at(to), channel);
        for (const std::uint32_t kind : kinds) {
            blocks().get_timeblock(id)->add_measure(kind, 3);
        }
        return id;
    }

    // Top line of the table of a one-block channel after a paint.
    int table_top(std::uint64_t channel) { return view->channel_bottom(channel) + 1; }

    bool frame_pixel(const QImage& image, int x, int y, std::uint64_t channel)
    {
        return near(image.pixelColor(x, y), channel_color(channel), 30);
    }
};

TEST_F(ViewStatistics, FrameByTableWidth)
{
    // 1 pixel per sample: a table spans its samples less one pixel at each end.
    const qint64 wide = block(200, 400, 0, {3, 6});
    const qint64 narrow = block(600, 605, 1, {3, 6});
    const qint64 none = block(800, 801, 2, {3, 6});
    ASSERT_TRUE(computed(wide));
    ASSERT_TRUE(computed(narrow));
    ASSERT_TRUE(computed(none));
    render();
    const QImage image = render();
    save_annotations_picture(image, "statistics_frames");

    const int wide_left = static_cast<int>(view->sample_to_x(200)) + 1;
    const int wide_top = table_top(0);
    EXPECT_TRUE(frame_pixel(image, wide_left - 1, wide_top + 10, 0)) << "left bracket";
    EXPECT_TRUE(frame_pixel(image, wide_left + 2, wide_top + 2, 0)) << "bracket end";
    EXPECT_FALSE(frame_pixel(image, wide_left + 100, wide_top + 2, 0)) << "brackets only";

    const int narrow_left = static_cast<int>(view->sample_to_x(600)) + 1;
    const int narrow_top = table_top(1);
    EXPECT_TRUE(frame_pixel(image, narrow_left + 1, narrow_top + 2, 1)) << "a closed thick rectangle";
    EXPECT_TRUE(frame_pixel(image, narrow_left + 1, narrow_top + 30 - 2, 1));

    const int none_x = static_cast<int>(view->sample_to_x(800));
    const int none_top = table_top(2);
    for (int x = none_x - 4; x <= none_x + 4; ++x) {
        for (int y = none_top; y < none_top + 30; ++y) {
            EXPECT_FALSE(frame_pixel(image, x, y, 2)) << "no frame at " << x << "," << y;
        }
    }
}

TEST_F(ViewStatistics, PointerOverATableMarksItsBlock)
{
    const qint64 first = block(100, 500, 3, {3, 0, 2, 1});
    const qint64 second = block(300, 700, 3, {9, 10, 11});
    ASSERT_TRUE(computed(first));
    ASSERT_TRUE(computed(second));
    render();
    // The second block overlaps the first in time: its table lies below it.
    point_at(static_cast<int>(view->sample_to_x(200)), table_top(3) + 20);
    render();
    EXPECT_EQ(view->hover_measure(), first);
    point_at(static_cast<int>(view->sample_to_x(600)), table_top(3) + 4 * 16 + 10);
    const QImage image = render();
    save_annotations_picture(image, "statistics_stacked");
    EXPECT_EQ(view->hover_measure(), second);
    point_at(static_cast<int>(view->sample_to_x(900)), table_top(3) + 10);
    render();
    EXPECT_EQ(view->hover_measure(), -1);
}

// A block whose markers the store does not hold (the list changed under the
// pass) costs its own table only.
TEST_F(ViewStatistics, BrokenBlockIsSkippedAndThePaintGoesOn)
{
    blocks().add_timeblock(77, 78, 0);
    const qint64 good = block(100, 500, 0, {3});
    ASSERT_TRUE(computed(good));
    render();
    point_at(static_cast<int>(view->sample_to_x(300)), table_top(0) + 6);
    EXPECT_NO_THROW(render());
    EXPECT_EQ(view->hover_measure(), good);
}

TEST_F(ViewStatistics, TablesFollowTheThemeColours)
{
    const qint64 id = block(150, 650, 4, {3, 0, 2, 1, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17});
    ASSERT_TRUE(computed(id));
    for (const bool printer : {false, true}) {
        ZelvaroSet set = settings->getZelvaroSet();
        set.enable_printer_friendly_colors = printer;
        settings->setZelvaroSet(set);
        // Text of some row differs from the table's fill. The data watcher
        // may restart the block once after the capture: its rows show when
        // that computation has ended too.
        QImage image;
        int text_pixels = 0;
        const bool shown = test_wait::until([&] {
            render();
            image = render();
            const int x0 = static_cast<int>(view->sample_to_x(150));
            const int top = table_top(4);
            text_pixels = 0;
            for (int x = x0 + 20; x < x0 + 480; ++x) {
                text_pixels +=
                    near(image.pixelColor(x, top + 5), image.pixelColor(x0 + 10, top + 5), 60) ? 0 : 1;
            }
            return text_pixels > 5;
        });
        save_annotations_picture(image, printer ? "statistics_light" : "statistics_dark");
        EXPECT_TRUE(shown) << printer << ": " << text_pixels << " text pixels";
    }
}

} // namespace
} // namespace painter_test

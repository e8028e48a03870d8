// A view crowded with markers and time blocks takes shortcuts: of the markers
// of one column only the last is drawn, a label under a circle drawn later
// close by is left out, a statistics table narrower than a pixel is skipped,
// circles and labels are put down from pictures and glyphs made once. Each
// test draws the same view plainly (every item drawn anew) and with the
// shortcuts, and finds the very same pixels, but in the circles of markers
// that a later one covers nearly whole, and the same item under the pointer:
// random, zero-length, shared, nested and turned-round blocks, the trigger and
// log markers, odd marker names, the whole capture and closer zooms, the
// pointer on a marker, a table or a crowded column, marker times, both themes
// and three image formats.

#include "crowded_view_fixture.h"

#include <random>
#include <string>
#include <vector>

namespace painter_test {
namespace {

// Markers with the view's names and some a file may bring, blocks of every
// shape on three channels, the trigger and the log marker.
class RandomScene : public CrowdedView
{
protected:
    static constexpr qint64 samples = 20000;

    void SetUp() override
    {
        CrowdedView::SetUp();
        square_capture(samples, 1.0);
        std::mt19937 random(20261217);
        auto below = [&random](qint64 n) { return std::uniform_int_distribution<qint64>(0, n - 1)(random); };

        const std::vector<std::string> odd_names = {
            "M7", "Clock edge", "\xC3\x85\xC3\x89", "", "M", "12345678", "MM12M", "1\t2"};
        std::vector<annotations::marker> records;
        for (qint64 id = 1; id <= 260; ++id) {
            annotations::marker record;
            record.id = id;
            // Some markers share a sample, some crowd around a few others.
            if (id > 1 && below(8) == 0) {
                record.sample = records.back().sample;
            } else if (below(4) == 0) {
                record.sample = 9000 + below(40);
            } else {
                record.sample = below(samples + 1);
            }
            record.name = id % 23 == 0 ? odd_names[static_cast<std::size_t>(id / 23) % odd_names.size()]
                                       : std::to_string(id);
            records.push_back(record);
        }
        markers().replace_all(records, -1, -1);
        markers().place_trigger_marker(9020);
        markers().place_log_marker(9025);

        auto any_marker = [&] { return records[static_cast<std::size_t>(below(260))].id; };
        std::vector<qint64> used;
        for (int i = 0; i < 180; ++i) {
            qint64 first = any_marker();
            qint64 second = any_marker();
            switch (below(6)) {
            case 0: // zero length: one marker, or two on one sample
                second = below(2) == 0 ? first : marker_at(markers().get_marker(first).sample);
                break;
            case 1: // shares a marker of an earlier block
                if (!used.empty()) {
                    first = used[static_cast<std::size_t>(below(static_cast<qint64>(used.size())))];
                }
                break;
            case 2: // inside the span of the first blocks
                first = marker_at(4000 + below(1000));
                second = marker_at(5000 + below(1000));
                break;
            default: // any two markers, in either order
                break;
            }
            const qint64 id = blocks().add_timeblock(first, second, static_cast<std::uint64_t>(below(3)));
            used.push_back(first);
            used.push_back(second);
            const int kinds = 1 + static_cast<int>(below(4));
            for (int k = 0; k < kinds; ++k) {
                blocks().get_timeblock(id)->add_measure(static_cast<std::uint32_t>(below(18)), 3);
            }
        }
        // A block turned round, a long one over the nested ones, and one
        // between two markers just past the right edge of the last zoom.
        blocks()
            .get_timeblock(blocks().add_timeblock(marker_at(6000), marker_at(3500), 0))
            ->add_measure(3, 3);
        blocks()
            .get_timeblock(blocks().add_timeblock(marker_at(3000), marker_at(7000), 0))
            ->add_measure(9, 3);
        blocks()
            .get_timeblock(blocks().add_timeblock(marker_at(19480), marker_at(19530), 1))
            ->add_measure(4, 3);
        marker_at(19545);
        show_annotations({0, 1, 2});
        freeze_computed_scene();
    }

    struct zoom
    {
        const char* name;
        qint64 offset;
        double scale;
    };
    // The whole capture, tables of a few pixels, one pixel per sample, and
    // markers past the right edge.
    const std::vector<zoom> zooms = {{"whole capture", 10, 980.0 / samples},
                                     {"a fifth", -2000, 5000.0 / samples},
                                     {"crowded markers", 200 - 9000 * 12, 12.0},
                                     {"one pixel per sample", -4200, 1.0},
                                     {"past the right edge", -18500, 1.0}};
};

TEST_F(RandomScene, ShortcutsDrawThePlainPicture)
{
    for (const zoom& z : zooms) {
        bind(z.offset, z.scale);
        render();
        // No pointer; on the trigger marker's circle; on the crowded
        // markers' lines; on the first table under channel 0.
        const int circle_y = view_height - view->rows().bottom_height;
        const std::vector<QPoint> pointers = {
            {5, 5},
            {static_cast<int>(view->sample_to_x(9020)), circle_y},
            {static_cast<int>(view->sample_to_x(9010)), 200},
            {static_cast<int>(view->sample_to_x(4500)), view->channel_bottom(0) + 8}};
        expect_same_pictures(z.name, pointers);
    }
}

TEST_F(RandomScene, ShortcutsDrawThePlainPictureInEachImageFormat)
{
    set_marker_times(true);
    for (const QImage::Format format :
         {QImage::Format_ARGB32, QImage::Format_RGB32, QImage::Format_ARGB32_Premultiplied}) {
        for (const zoom& z : zooms) {
            bind(z.offset, z.scale);
            render();
            expect_same_picture(format, std::string(z.name) + ", format " + std::to_string(format));
        }
    }
    // A painter moved by whole pixels, as a screenshot of part of the view
    // is drawn, and one scaled, which draws every item anew.
    bind(zooms[0].offset, zooms[0].scale);
    render();
    for (const QTransform& transform :
         {QTransform::fromTranslate(-37, 11), QTransform::fromScale(1.5, 1.5)}) {
        auto draw = [&](bool plain) {
            view->setPlainDrawing(plain);
            QImage image(view->size(), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::black);
            {
                QPainter painter(&image);
                painter.setTransform(transform);
                view->render(&painter);
            }
            view->setPlainDrawing(false);
            return image;
        };
        EXPECT_EQ(difference(draw(true), draw(false), covered_circles(transform)), "")
            << (transform.isScaling() ? "scaled" : "moved");
    }
}

// Groups of three overlapping blocks, 2,000 in all with their 4,000 markers
// (names of four digits, wider than a circle): at the whole capture dozens
// of markers share each column and every table is narrower than a pixel.
class DenseScene : public CrowdedView
{
protected:
    static constexpr int block_count = 2000;
    static constexpr qint64 stride = 40;
    static constexpr qint64 samples = (block_count / 3 + 2) * 4 * stride;

    void SetUp() override
    {
        CrowdedView::SetUp();
        square_capture(samples, 1.0);
        for (int i = 0; i < block_count; ++i) {
            const qint64 group = i / 3 * 4 * stride;
            const int j = i % 3;
            const qint64 id = blocks().add_timeblock(
                marker_at(group + j * stride), marker_at(group + (j == 2 ? 3 * stride : 5 * stride / 2)), 0);
            blocks().get_timeblock(id)->add_measure(3, 3);
        }
        markers().place_trigger_marker(samples / 2);
        show_annotations({0});
        freeze_computed_scene();
    }

    // Columns holding at least one marker at this zoom.
    int marker_columns()
    {
        std::vector<bool> taken(static_cast<std::size_t>(view_width + 50), false);
        int columns = 0;
        for (const annotations::marker& record : markers().get_markers()) {
            const qint64 x = view->sample_to_x(record.sample);
            if (x >= 1 && x < view_width + 50 && !taken[static_cast<std::size_t>(x)]) {
                taken[static_cast<std::size_t>(x)] = true;
                ++columns;
            }
        }
        return columns;
    }
};

TEST_F(DenseScene, ShortcutsDrawThePlainPicture)
{
    struct zoom
    {
        const char* name;
        qint64 offset;
        double scale;
    };
    // The whole capture; tables of one to eight pixels and narrower ones;
    // markers 20 pixels apart but the two ends of a group's first blocks,
    // which share a sample.
    for (const zoom& z : {zoom{"whole capture", 10, 980.0 / samples},
                          zoom{"tables of a few pixels", -300, 0.05}, zoom{"markers apart", -2000, 0.5}}) {
        bind(z.offset, z.scale);
        render();
        const int circle_y = view_height - view->rows().bottom_height;
        expect_same_pictures(z.name, {QPoint(5, 5), QPoint(700, circle_y), QPoint(700, 300),
                                      QPoint(640, view->channel_bottom(0) + 8)});
    }
}

// At the whole capture every table is narrower than a pixel and no two
// markers can be told apart: the view reads no table and draws one marker a
// column (it drew every one of them, dozens a column), and under the pointer
// one time.
TEST_F(DenseScene, WholeCaptureReadsNoTableAndOneMarkerPerColumn)
{
    bind(10, 980.0 / samples);
    for (const bool dark : {false, true}) {
        set_theme(dark);
        render();
        save_annotations_picture(render(), dark ? "crowded_whole_dark" : "crowded_whole_light");
    }
    const int circle_y = view_height - view->rows().bottom_height;
    point(QPoint(700, circle_y));
    view->setPlainDrawing(true);
    render();
    const WorkspacePainter::frame_counters plain = view->last_frame_counters();
    EXPECT_EQ(plain.timeblock_tables, block_count) << "drawn plainly";
    EXPECT_EQ(plain.marker_lines, static_cast<qint64>(markers().count()));
    EXPECT_EQ(plain.marker_circles, static_cast<qint64>(markers().count()));
    EXPECT_GT(plain.marker_times, 1) << "every marker under the pointer writes its time";
    view->setPlainDrawing(false);
    render();
    const WorkspacePainter::frame_counters quick = view->last_frame_counters();
    EXPECT_EQ(quick.timeblock_tables, 0) << "every table is narrower than a pixel";
    EXPECT_EQ(quick.marker_lines, marker_columns());
    EXPECT_EQ(quick.marker_circles, marker_columns());
    EXPECT_LE(quick.marker_labels, marker_columns());
    EXPECT_EQ(quick.marker_times, 1);
}

// Closer in, the markers separate: each one apart from the others draws its
// line, circle and label as ever.
TEST_F(DenseScene, MarkersApartDrawWhole)
{
    bind(-2000, 0.5);
    for (const bool dark : {false, true}) {
        set_theme(dark);
        render();
        save_annotations_picture(render(), dark ? "crowded_apart_dark" : "crowded_apart_light");
    }
    const WorkspacePainter::frame_counters quick = view->last_frame_counters();
    EXPECT_EQ(quick.marker_circles, marker_columns());
    EXPECT_EQ(quick.marker_labels, marker_columns()) << "no circle lies over another's label";
}

// The skipped tables rest on this: a text cut to an empty rectangle draws
// nothing, whatever its alignment.
TEST(TextInAnEmptyRectangle, DrawsNothing)
{
    QImage image(200, 60, QImage::Format_ARGB32);
    image.fill(Qt::white);
    const QImage before = image;
    QPainter painter(&image);
    painter.setPen(Qt::black);
    QFont font(QStringLiteral("Trebuchet MS"));
    font.setPixelSize(10);
    painter.setFont(font);
    painter.drawText(QRect(100, 10, 0, 14), Qt::AlignHCenter | Qt::AlignVCenter, QStringLiteral("..."));
    painter.drawText(QRect(60, 20, 0, 30), Qt::AlignCenter, QStringLiteral("Calculating ..."));
    painter.end();
    EXPECT_EQ(difference(before, image), "");
}

} // namespace
} // namespace painter_test

// An expanded channel with 2,000 time blocks, as a workspace file brings it:
// the measure rows are laid out once per change of the blocks, their measures
// or the markers, a paint reads only the tables on screen, and every table
// stands in the row its overlapping blocks give it.

#include "annotations_fixture.h"

#include "vel_widgets/theme/vel_color.h"

#include <QTemporaryDir>

#include <algorithm>
#include <functional>
#include <vector>

namespace painter_test {
namespace {

// Blocks come in groups of three on channel 0, a group every 120 samples:
// block 3g + j starts at 120 g + 30 j; the first two end at 120 g + 75, the
// third at 120 g + 90. Their tables (one measure each) stack in rows 0, 1
// and 2 under the channel, all three over the samples 120 g + 60 to + 75.
constexpr int block_count = 2000;
constexpr qint64 group_samples = 120;
constexpr qint64 capture_samples = (block_count / 3 + 2) * group_samples;
// The view shows the samples 36100 to 37100 (groups 301 to 308 whole, and
// the first block of group 309) at one pixel per sample.
constexpr qint64 view_offset = -36100;

class ManyTimeBlocksView : public AnnotationsFixture
{
protected:
    void SetUp() override
    {
        AnnotationsFixture::SetUp();
        square_capture(capture_samples, 1.0);
        for (int i = 0; i < block_count; ++i) {
            const qint64 group = i / 3 * group_samples;
            const int j = i % 3;
            const qint64 id =
                blocks().add_timeblock(marker_at(group + 30 * j), marker_at(group + (j == 2 ? 90 : 75)), 0);
            blocks().get_timeblock(id)->add_measure(3, 3);
        }
        ASSERT_TRUE(files.isValid());
        const QString path = files.filePath(QStringLiteral("blocks.orbel"));
        ASSERT_TRUE(workspace->saveFile(path));

        view->workspaceChanged(workspace.get(), nullptr);
        workspace = std::make_unique<Workspace>(nullptr);
        ASSERT_TRUE(workspace->loadFile(path));
        ASSERT_EQ(blocks().count(), static_cast<std::size_t>(block_count));
        ASSERT_TRUE(workspace->get_ui()->is_expanded_channel(0)) << "the file keeps the channel expanded";
        ASSERT_TRUE(test_wait::until([&] {
            for (std::size_t i = 0; i < blocks().count(); ++i) {
                if (blocks().at(i)->get_state() != annotations::timeblock::state_computed) {
                    return false;
                }
            }
            return true;
        }));
        for (std::size_t i = 0; i < blocks().count(); ++i) {
            ids.push_back(blocks().at(i)->get_id());
        }
        bind(view_offset, 1.0);
        render();
    }

    // Block j of a group, as the file brought it.
    qint64 id_of(int group, int j) const { return ids.at(static_cast<std::size_t>(3 * group + j)); }
    std::uint64_t layouts() { return workspace->get_ui()->timeblock_layouts(); }

    // Points at row r of the stacked tables under channel 0, over a sample.
    void point_at_row(qint64 sample, int r)
    {
        const int top = view->channel_bottom(0) + 1;
        point_at(static_cast<int>(view->sample_to_x(sample)), top + 16 * r + 8);
        render();
    }

    // The blocks of channel 0 that reach into the samples on screen.
    int blocks_on_screen()
    {
        const qint64 first = view->x_to_sample(view->legend_width());
        const qint64 last = view->x_to_sample(view->width());
        int count = 0;
        for (std::size_t i = 0; i < blocks().count(); ++i) {
            const auto block = blocks().at(i);
            const qint64 a = markers().get_marker(block->get_start_marker_id()).sample;
            const qint64 b = markers().get_marker(block->get_end_marker_id()).sample;
            count += std::max(a, b) >= first && std::min(a, b) <= last ? 1 : 0;
        }
        return count;
    }

    // The hovered table in rows 0.. of channel 0 over a sample, -1 for none.
    std::vector<qint64> stack_at(qint64 sample, int rows)
    {
        std::vector<qint64> hovered;
        for (int r = 0; r < rows; ++r) {
            point_at_row(sample, r);
            hovered.push_back(view->hover_measure());
        }
        return hovered;
    }

    QTemporaryDir files;
    std::vector<qint64> ids;
};

TEST_F(ManyTimeBlocksView, PaintsTheTablesOnScreenFromOneLayout)
{
    const std::uint64_t laid_out = layouts();
    const std::uint64_t markers_taken = view->marker_list_takes();
    EXPECT_GE(laid_out, 1u);
    ASSERT_EQ(blocks_on_screen(), 25);
    for (int paint = 0; paint < 3; ++paint) {
        render();
        EXPECT_EQ(view->last_frame_counters().timeblock_tables, 25) << "paint " << paint;
    }
    const qint64 overlap = 305 * group_samples + 65;
    EXPECT_EQ(stack_at(overlap, 4), (std::vector<qint64>{id_of(305, 0), id_of(305, 1), id_of(305, 2), -1}));
    // The third block alone past the end of the first two: its table keeps
    // its row.
    point_at_row(305 * group_samples + 85, 2);
    EXPECT_EQ(view->hover_measure(), id_of(305, 2));
    point_at_row(305 * group_samples + 85, 0);
    EXPECT_EQ(view->hover_measure(), -1);
    EXPECT_EQ(layouts(), laid_out) << "paints and pointer moves change no row";
    EXPECT_EQ(view->marker_list_takes(), markers_taken) << "nor the markers' order";
}

TEST_F(ManyTimeBlocksView, EachChangeOfABlockAMeasureOrAMarkerLaysTheRowsOutOnce)
{
    struct change
    {
        const char* what;
        std::function<void()> make;
        qint64 sample;
        std::function<std::vector<qint64>()> rows;
    };
    const change changes[] = {
        {"Delete measurement",
         [&] {
             view->setMenuTarget(-1, id_of(305, 1), WorkspacePainter::no_id);
             view->onMeasureRemove();
         },
         305 * group_samples + 65,
         [&] {
             return std::vector<qint64>{id_of(305, 0), id_of(305, 2), -1};
         }},
        // What "Customize this measure" does with a second statistic.
        {"a measure added", [&] { blocks().get_timeblock(id_of(306, 0))->add_measure(0, 3); },
         306 * group_samples + 65,
         [&] {
             return std::vector<qint64>{id_of(306, 0), id_of(306, 0), id_of(306, 1), id_of(306, 2), -1};
         }},
        // The third block's start marker dragged before the group: its block
        // opens first and its table takes the top row.
        {"a marker dragged",
         [&] {
             const qint64 marker = blocks().get_timeblock(id_of(307, 2))->get_start_marker_id();
             view->setMenuTarget(marker, -1, WorkspacePainter::no_id);
             view->onMarkerMove();
             annotated->modifiers = Qt::ControlModifier; // no snapping to the edges
             point_at(static_cast<int>(view->sample_to_x(307 * group_samples - 10)), 30);
             const std::uint64_t taken = view->marker_list_takes();
             render();
             EXPECT_GT(view->marker_list_takes(), taken) << "the markers are ordered again";
             view->annotationPress();
             annotated->modifiers = Qt::NoModifier;
         },
         307 * group_samples + 65,
         [&] {
             return std::vector<qint64>{id_of(307, 2), id_of(307, 0), id_of(307, 1), -1};
         }},
    };
    for (const change& each : changes) {
        const std::uint64_t before = layouts();
        each.make();
        render();
        render();
        EXPECT_EQ(layouts(), before + 1) << each.what;
        EXPECT_EQ(view->last_frame_counters().timeblock_tables, blocks_on_screen()) << each.what;
        const std::vector<qint64> expected = each.rows();
        EXPECT_EQ(stack_at(each.sample, static_cast<int>(expected.size())), expected) << each.what;
    }
}

TEST_F(ManyTimeBlocksView, RendersTheStackedTablesInBothThemes)
{
    Vel_widgets::Vel_color* colours = Vel_widgets::Vel_color::instance();
    const int theme = colours->getTheme();
    for (const bool dark : {false, true}) {
        colours->setTheme(dark ? Vel_widgets::Vel_color::dark_theme : Vel_widgets::Vel_color::light_theme);
        ZelvaroSet set = settings->getZelvaroSet();
        set.enable_printer_friendly_colors = !dark;
        settings->setZelvaroSet(set);
        point_at(static_cast<int>(view->sample_to_x(302 * group_samples + 65)), view->channel_bottom(0) + 25);
        render();
        const QImage image = render();
        save_annotations_picture(image, dark ? "timeblock_rows_dark" : "timeblock_rows_light");
        // Each of the three rows is filled with the channel's colour over
        // its background; between two groups lies the background alone.
        const int x = static_cast<int>(view->sample_to_x(304 * group_samples + 70));
        const int top = view->channel_bottom(0) + 1;
        const QColor ground =
            image.pixelColor(static_cast<int>(view->sample_to_x(304 * group_samples + 105)), top + 2);
        EXPECT_TRUE(near(ground, background(), 10)) << dark;
        for (int r = 0; r < 3; ++r) {
            EXPECT_FALSE(near(image.pixelColor(x, top + 16 * r + 2), ground, 10)) << dark << " row " << r;
        }
    }
    colours->setTheme(theme);
}

} // namespace
} // namespace painter_test

// The measure rows of a workspace's time blocks: one sort and one sweep give
// the rows an event-by-event sweep gives, they are laid out again after every
// change of blocks, measures or markers and only then, and a channel's blocks
// between two samples are found without walking the others.

#include "workspace_fixture.h"

#include "features/annotations/manager.h"
#include "features/trs/manager.h"
#include "highlevel/workspace/measure_stack.h"
#include "highlevel/workspace/workspace_ui.h"

#include <QBuffer>
#include <QByteArray>
#include <QDataStream>

#include <algorithm>
#include <functional>
#include <map>
#include <random>
#include <vector>

using namespace workspace_test;

namespace {

using measure_stack::span;

// The rows as they are defined, event by event: each event inserted before
// the first one of a later sample or of the same sample and a delta not
// smaller; a stack of slots, a slot closed by its block's second event and
// closed slots taken off the top only; the rows in use are the sum of the
// slots' deltas.
struct sweep_reference
{
    // The measures a block adds (plus) or gives back (minus) at one of its two samples. The two
    // events of a block carry opposite deltas, and the slot keeps the delta of whichever comes
    // first in the order.
    struct event
    {
        qint64 sample;
        int block;
        int delta;
    };

    explicit sweep_reference(const std::vector<span>& spans)
    {
        // Within one sample the smaller delta comes first, so a block that ends gives its rows
        // back before another takes its own: an end of -2 at sample 10 precedes a start of +2
        // there. Of two equal deltas, the one inserted later ends up in front.
        auto insert = [this](const event& e) {
            const auto at = std::find_if(events.begin(), events.end(), [&e](const event& other) {
                return other.sample > e.sample || (other.sample == e.sample && other.delta >= e.delta);
            });
            events.insert(at, e);
        };
        for (const span& s : spans) {
            // The sign makes the earlier sample the opening one whichever marker is named first:
            // {0, 100, 0, 2} gives -2 at 100 and +2 at 0. With both markers on one sample the
            // minus event sorts first, so the slot of such a block holds a negative delta until
            // its second event.
            const int n = s.first <= s.second ? s.measures : -s.measures;
            insert({s.first, s.block, n});
            insert({s.second, s.block, -n});
        }
    }

    // The rows in use after each event, until `visit` returns false.
    template <typename Visit>
    void sweep(Visit visit) const
    {
        std::vector<std::pair<event, bool>> stack;
        for (const event& e : events) {
            // A block is recognised by its number alone: the first event with that number opens a
            // slot and the next one closes it. Two spans with the same number would close each
            // other's slots, so numbers must be unique within one sweep.
            const auto same = std::find_if(stack.begin(), stack.end(),
                                           [&e](const auto& slot) { return slot.first.block == e.block; });
            if (same != stack.end()) {
                same->second = false;
            } else {
                stack.push_back({e, true});
            }
            // A closed slot below an open one stays, because dropping it would shift the rows of
            // the blocks above it. Once the top closes, the closed slots beneath it go together
            // with it.
            while (!stack.empty() && !stack.back().second) {
                stack.pop_back();
            }
            // The sum is taken after the popping and includes closed slots still held down by an
            // open one, so the rows in use can exceed the measures of the blocks open at that
            // moment.
            int rows = 0;
            for (const auto& slot : stack) {
                rows += slot.first.delta;
            }
            if (!visit(e, rows)) {
                return;
            }
        }
    }

    int max_rows() const
    {
        // Starting from 0 gives no rows for an empty list and keeps the negative sums of blocks
        // without length from becoming the result.
        int most = 0;
        sweep([&most](const event&, int rows) {
            most = std::max(most, rows);
            return true;
        });
        return most;
    }

    // The rows in use right after the block's first event, which is the row just past its own last
    // one. The result is stored before the sweep is told to stop, so that event is included. A
    // number that isn't among the spans gives 0, since every slot has been popped by the end.
    int row_end(int block) const
    {
        int result = 0;
        sweep([&result, block](const event& e, int rows) {
            result = rows;
            return e.block != block;
        });
        return result;
    }

    std::vector<event> events;
};

::testing::AssertionResult same_rows(const std::vector<span>& spans)
{
    // The layout answers by position in the list while the reference is asked by block number, so
    // a mix-up of the two shows as soon as numbers and positions differ.
    const sweep_reference reference(spans);
    const measure_stack::rows laid = measure_stack::layout(spans);
    if (laid.max_rows != reference.max_rows()) {
        return ::testing::AssertionFailure()
               << "largest rows " << laid.max_rows << " instead of " << reference.max_rows();
    }
    for (std::size_t i = 0; i < spans.size(); ++i) {
        const int expected = reference.row_end(spans[i].block);
        if (laid.row_end[i] != expected) {
            return ::testing::AssertionFailure() << "block " << spans[i].block << " ends at row "
                                                 << laid.row_end[i] << " instead of " << expected;
        }
    }
    return ::testing::AssertionSuccess();
}

TEST(MeasureRows, OneSortGivesTheRowsOfTheEventByEventSweep)
{
    struct shape
    {
        const char* what;
        std::vector<span> spans;
    };
    // In the chain, block 0 closes at 30 but lies under block 1, so block 3 starts at 35 on a
    // fourth row although three blocks at most overlap. Where one block ends as the next starts,
    // the rows are reused and the largest count stays 2.
    const shape shapes[] = {
        {"nested", {{0, 0, 100, 2}, {1, 10, 50, 3}}},
        {"closed under an open one", {{0, 0, 100, 2}, {1, 10, 150, 1}, {2, 120, 130, 4}}},
        {"markers the other way round", {{0, 100, 0, 2}, {1, 50, 10, 3}, {2, 60, 60, 1}}},
        {"no length, with measures", {{0, 10, 10, 2}, {1, 0, 20, 1}, {2, 10, 10, 3}}},
        {"without measures", {{0, 0, 50, 0}, {1, 10, 40, 2}, {2, 20, 30, 0}, {3, 25, 60, 1}}},
        {"same spans and deltas", {{0, 0, 10, 1}, {1, 0, 10, 1}, {2, 10, 20, 1}, {3, 0, 10, 1}}},
        {"one ends where the next starts", {{0, 0, 10, 2}, {1, 10, 20, 2}, {2, 20, 30, 2}}},
        {"a chain that never lets go", {{0, 0, 30, 1}, {1, 10, 40, 1}, {2, 20, 50, 1}, {3, 35, 60, 1}}},
        {"sparse block numbers", {{4, 0, 10, 1}, {9, 5, 15, 2}, {17, 12, 30, 1}}},
    };
    for (const shape& each : shapes) {
        EXPECT_TRUE(same_rows(each.spans)) << each.what;
    }
    // The two shapes whose rows are known by heart.
    EXPECT_EQ(measure_stack::layout(shapes[0].spans).max_rows, 5);
    // Block 0 closes at 100 with its 2 rows held under block 1, which runs to 150. Block 2
    // therefore starts at 120 on top of 2 + 1 rows and ends at 3 + 4 = 7.
    EXPECT_EQ(measure_stack::layout(shapes[1].spans).row_end, (std::vector<int>{2, 3, 7}));

    // Small sample ranges make ties of samples and deltas the rule.
    std::mt19937 random(20240611);
    // The generator has a fixed seed, so the round number in the message is enough to find the
    // failing spans again on the same platform.
    for (int round = 0; round < 3000; ++round) {
        std::uniform_int_distribution<int> count(0, 12);
        std::uniform_int_distribution<qint64> sample(0, 15);
        std::uniform_int_distribution<int> measures(0, 4);
        std::vector<span> spans;
        const int n = count(random);
        for (int i = 0; i < n; ++i) {
            // Odd numbers keep the block number different from its position: positions 0, 1, 2
            // become 1, 3, 5. Both samples are drawn freely, so reversed markers and blocks
            // without length occur as well.
            spans.push_back({2 * i + 1, sample(random), sample(random), measures(random)});
        }
        ASSERT_TRUE(same_rows(spans)) << "round " << round;
    }
    // One long list over a wide range, for deep stacks with fewer ties. It is done once because
    // the reference sweeps the events anew for each block.
    std::vector<span> many;
    std::uniform_int_distribution<qint64> sample(0, 5000);
    for (int i = 0; i < 300; ++i) {
        many.push_back({i, sample(random), sample(random), i % 5});
    }
    EXPECT_TRUE(same_rows(many));
}

// Time blocks between two user markers, with n measures each.
class MeasureRowsOfAWorkspace : public ::testing::Test
{
protected:
    // A fatal assertion here keeps the test body from running when there are too few samples to
    // work with.
    void SetUp() override
    {
        shared_environment();
        workspace.get_device()->get_trs_manager().resize(1000, false);
        ASSERT_GE(workspace.get_device()->get_trs_manager().get_available_samples(), 200);
    }

    annotations::manager& notes() { return workspace.get_device()->get_annotations(); }
    annotations::markers& markers() { return notes().get_markers(); }
    annotations::tb_manager& blocks() { return notes().get_timeblocks(); }
    Workspace_UI& ui() { return *workspace.get_ui(); }

    // A marker is created without a sample and gets it from the move, which is made without
    // notification.
    qint64 marker_at(qint64 sample)
    {
        const qint64 id = markers().add_marker(annotations::marker_ordinary);
        markers().move_marker(id, sample, annotations::markers::no_channel, 1.0, false, false, -1, -1);
        return id;
    }

    // Each block gets two markers of its own, so moving one leaves the other blocks alone. C++
    // doesn't fix which of the two marker_at calls runs first, so a test can't rely on the order
    // of their ids. The kinds run from 0 up, one distinct kind per measure.
    qint64 add_block(std::uint64_t channel, qint64 first, qint64 second, int measures)
    {
        const qint64 id = blocks().add_timeblock(marker_at(first), marker_at(second), channel);
        for (int kind = 0; kind < measures; ++kind) {
            blocks().get_timeblock(id)->add_measure(static_cast<std::uint32_t>(kind), 3);
        }
        return id;
    }

    // Every channel's spans read from the store as it stands. A block's
    // computation puts its marker ids in order meanwhile: the pair is read in
    // one step.
    std::map<std::uint64_t, std::vector<span>> spans_now()
    {
        std::map<std::uint64_t, std::vector<span>> spans;
        for (std::size_t i = 0; i < blocks().count(); ++i) {
            const auto block = blocks().at(i);
            const auto [start, end] = block->get_marker_ids();
            try {
                // The block number is the position in the store, the same number the display part
                // is asked with. It shifts when an earlier block is removed, so spans must be read
                // afresh after each change.
                spans[block->get_channel()].push_back(
                    {static_cast<int>(i), markers().get_marker(start).sample,
                     markers().get_marker(end).sample, static_cast<int>(block->get_measure_keys().size())});
            } catch (const std::exception&) {
                // A block without both markers takes no rows.
            }
        }
        return spans;
    }

    // The display part's answers against the rows of the store as it stands,
    // for every channel and block, asked as often as a few paints ask.
    ::testing::AssertionResult rows_follow_the_store()
    {
        const auto spans = spans_now();
        // Asking three times gives a needless second layout the chance to happen, which the caller
        // then sees in the layout counter.
        for (int paint = 0; paint < 3; ++paint) {
            for (std::uint64_t channel = 0; channel < 4; ++channel) {
                const auto found = spans.find(channel);
                const std::vector<span> none;
                const sweep_reference reference(found == spans.end() ? none : found->second);
                const int rows = ui().get_measure_rows(Element(channel, Element::channel));
                if (rows != reference.max_rows()) {
                    return ::testing::AssertionFailure() << "channel " << channel << " takes " << rows
                                                         << " rows instead of " << reference.max_rows();
                }
                for (const span& s : found == spans.end() ? none : found->second) {
                    const int end = ui().get_timeblock_row_end(s.block);
                    if (end != reference.row_end(s.block)) {
                        return ::testing::AssertionFailure() << "block " << s.block << " ends at row " << end
                                                             << " instead of " << reference.row_end(s.block);
                    }
                }
                // The answer is dropped: the call is here so that this query, too, counts towards
                // the layouts.
                ui().get_timeblocks_between(channel, 0, 1000);
            }
        }
        return ::testing::AssertionSuccess();
    }

    bool all_computed()
    {
        return test_wait::until_serving_events([&] {
            for (std::size_t i = 0; i < blocks().count(); ++i) {
                if (blocks().at(i)->get_state() != annotations::timeblock::state_computed) {
                    return false;
                }
            }
            return true;
        });
    }

    // Declared before the workspace, so it is constructed first and destroyed last and is in place
    // for the workspace's whole life.
    box_answers boxes;
    Workspace workspace{kt4_serial, nullptr};
};

TEST_F(MeasureRowsOfAWorkspace, LaidOutAgainAfterEachChangeOfBlocksMeasuresOrMarkers)
{
    const qint64 a = add_block(0, 0, 100, 2);
    const qint64 b = add_block(0, 10, 50, 3);
    add_block(1, 0, 100, 2);
    const qint64 d = add_block(1, 10, 150, 1);
    add_block(1, 120, 130, 4);
    ASSERT_TRUE(rows_follow_the_store());
    // The count so far is merely a starting point, as the test compares later counts with it.
    const std::uint64_t first_layouts = ui().timeblock_layouts();
    EXPECT_GE(first_layouts, 1u);

    // The computations end after the first layout and change no row.
    ASSERT_TRUE(all_computed());
    ASSERT_TRUE(rows_follow_the_store());
    EXPECT_EQ(ui().timeblock_layouts(), first_layouts) << "a finished computation";

    // The ids are looked up at the moment of each change, because a computation may swap them and
    // one of the changes binds another marker.
    auto marker_of = [this](qint64 block, bool end) {
        const auto found = blocks().get_timeblock(block);
        return end ? found->get_end_marker_id() : found->get_start_marker_id();
    };
    struct change
    {
        const char* what;
        std::function<void()> make;
    };
    // The changes run in order on the same store, each starting from what the previous ones left.
    // Moving the end of block a to 5, for instance, frees its 2 rows before b starts at 10, so the
    // channel needs 3 rows instead of 5.
    const change changes[] = {
        {"a marker moved without notification",
         [&] {
             markers().move_marker(marker_of(b, true), 120, annotations::markers::no_channel, 1.0, false,
                                   false, -1, -1);
         }},
        {"a marker moved with notification",
         [&] {
             markers().move_marker(marker_of(a, true), 5, annotations::markers::no_channel, 1.0, false, true,
                                   -1, -1);
         }},
        {"a block added", [&] { add_block(0, 30, 60, 1); }},
        {"a measure added", [&] { blocks().get_timeblock(a)->add_measure(9, 3); }},
        {"a measure removed", [&] { blocks().get_timeblock(b)->remove_measures(1); }},
        {"a block moved to another channel", [&] { blocks().move_timeblock(d, 20, 0, 1.0, false); }},
        {"a block bound to another marker",
         [&] { blocks().get_timeblock(b)->set_end_marker_id(marker_at(300)); }},
        {"a block removed", [&] { blocks().remove_timeblock(a); }},
        {"a marker removed with its block", [&] { markers().remove_marker(marker_of(b, false)); }},
        {"the annotations read from a stream",
         [&] {
             QByteArray bytes;
             {
                 QDataStream out(&bytes, QIODevice::WriteOnly);
                 notes().save(out);
             }
             // This block isn't in the saved bytes, so the store differs from the stream when it
             // is loaded. No rows are asked for between the two steps, hence one layout is
             // expected for both.
             add_block(2, 40, 80, 2);
             QDataStream in(bytes);
             notes().load(in);
         }},
        {"the trigger marker placed", [&] { markers().place_trigger_marker(400); }},
        {"every marker removed", [&] { markers().remove_marker(annotations::markers::all_markers); }},
    };
    // Exactly one more layout is expected however many edits a change makes: adding a block
    // creates and moves two markers and adds a measure before the first question. That question
    // lays out the rows, and the remaining channels and paints must reuse them.
    for (const change& each : changes) {
        const std::uint64_t before = ui().timeblock_layouts();
        each.make();
        EXPECT_TRUE(rows_follow_the_store()) << each.what;
        EXPECT_EQ(ui().timeblock_layouts(), before + 1) << each.what;
    }
    EXPECT_EQ(blocks().count(), 0u);
}

// Every round asks for the blocks of a stretch of samples, half of them of
// a window of rows too: what a paint of some samples and rows draws.
TEST_F(MeasureRowsOfAWorkspace, BlocksBetweenTwoSamplesAreThoseThatReachIntoThem)
{
    std::mt19937 random(77);
    std::uniform_int_distribution<qint64> sample(0, 1000);
    for (int i = 0; i < 300; ++i) {
        // Some blocks on another channel, some without measures, some with
        // two, markers in either order.
        const qint64 id =
            blocks().add_timeblock(marker_at(sample(random)), marker_at(sample(random)), i % 7 == 0 ? 3 : 2);
        // Together the two conditions give 0 to 2 measures: block 3 has none, block 1 has one,
        // block 5 has two and block 15 has just the second kind.
        if (i % 3 != 0) {
            blocks().get_timeblock(id)->add_measure(3, 3);
        }
        if (i % 5 == 0) {
            blocks().get_timeblock(id)->add_measure(9, 3);
        }
    }
    // The list is copied out of a temporary map; a reference to it would dangle after this line.
    const auto spans = spans_now().at(2);
    const int depth = ui().get_measure_rows(Element(2, Element::channel));
    // The range goes past both ends of the rows in use, so some windows miss every block.
    std::uniform_int_distribution<int> row(-2, depth + 2);
    for (int round = 0; round < 400; ++round) {
        qint64 first = sample(random);
        qint64 last = sample(random);
        if (first > last) {
            std::swap(first, last);
        }
        TimeblockRows::row_window rows;
        // The two rows aren't put in order as the samples are, so a window may have its first row
        // after its last; the same condition decides then too.
        if (round % 2 == 1) {
            rows.first = row(random);
            rows.last = row(random);
        }
        std::vector<quint64> expected;
        for (const span& s : spans) {
            const int row_end = ui().get_timeblock_row_end(s.block);
            // Samples count at both ends, so a block that just touches the stretch belongs to it.
            // A block's rows run from row_end - measures to row_end - 1: with row_end 5 and 3
            // measures it takes rows 2 to 4, so a window 0 to 2 includes it and a window 5 to 7
            // doesn't.
            if (std::max(s.first, s.second) >= first && std::min(s.first, s.second) <= last &&
                row_end > rows.first && row_end - s.measures <= rows.last) {
                expected.push_back(static_cast<quint64>(s.block));
            }
        }
        std::vector<quint64> found;
        for (const TimeblockRows::block_rows& each : ui().get_timeblocks_between(2, first, last, rows)) {
            found.push_back(each.index);
            EXPECT_EQ(each.row_end, ui().get_timeblock_row_end(static_cast<int>(each.index)));
        }
        // The comparison covers the order as well: the expected blocks are gathered in store
        // order, so the query must return rising indexes without duplicates.
        ASSERT_EQ(found, expected) << "samples " << first << " to " << last << ", rows " << rows.first
                                   << " to " << rows.last;
    }
    EXPECT_TRUE(ui().get_timeblocks_between(5, 0, 1000).empty()) << "a channel without blocks";
}

} // namespace

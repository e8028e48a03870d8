/*
 * Tests the slot in which spans of levels are painted over a captured channel, and the undo
 * history behind it. set_level and move_transition change the overlay and record steps in the
 * history, whose undo and redo put earlier overlays back. Applying merges the overlay into the
 * channel's store and signals a semaphore, either on a thread of its own with start_apply or
 * before returning with apply. The fixture holds the manager, history and semaphore that a slot
 * works with.
 */
#include "features/trs/editor_slot.h"

#include "features/trs/manager.h"
#include "trs_test_util.h"
#include "vel_cpp/utils/undo_redo.h"
#include "vel_cpp/utils/vel_semaphore.h"

#include "common/wait_until.h"

#include <gtest/gtest.h>

#include <stdexcept>

using trs::editor::ovtrs;
using overlay_t = std::vector<ovtrs>;

namespace {

// The slot is given pointers to history and done, so they are members here: a slot made in a test
// body is destroyed before them.
class TrsEditorSlot : public ::testing::Test
{
protected:
    vel::semaphore data_ready{1, 0};
    trs::manager transitions{2, &data_ready};
    undo_redo history;
    vel::semaphore done{1, 0};

    trs::store& channel(std::uint64_t index) { return *transitions.get_channel_store(index).transitions; }

    // A slot whose range ends at 1000.
    std::unique_ptr<trs::editor::channel_slot> make_slot(std::uint64_t index = 0)
    {
        // The end is marked on channel 1, so that the range reaches 1000 even when the edited
        // channel 0 is empty.
        channel(1).set_end(1000, 0);
        return transitions.make_editor_slot(index, &history, &done);
    }

    static overlay_t painted(trs::editor::channel_slot& slot, const overlay_t& spans)
    {
        for (std::size_t i = 0; i + 1 < spans.size(); i += 2)
            slot.set_level(spans[i], spans[i + 1].sample - spans[i].sample);
        return slot.get_overlay();
    }
};

using transitions_t = std::vector<std::pair<std::int64_t, int>>;

} // namespace

TEST_F(TrsEditorSlot, SetLevelOnAnEmptyOverlayPaintsOneSpan)
{
    const auto slot = make_slot();
    EXPECT_EQ(slot->get_range_end(), 1000);
    slot->set_level(ovtrs{100, 1}, 50);
    // A span is stored as two entries: its level at the start and level 3 at 100 + 50 = 150, from
    // where nothing is painted.
    EXPECT_EQ(slot->get_overlay(), (overlay_t{{100, 1}, {150, 3}}));
    // One edit records two steps, the state before it and the state after it.
    EXPECT_EQ(history.steps_count(), 2u);
}

TEST_F(TrsEditorSlot, SetLevelInsideAndAcrossSpans)
{
    const auto slot = make_slot();
    slot->set_level(ovtrs{100, 1}, 50);
    slot->set_level(ovtrs{120, 0}, 10);
    // The span 120 to 130 splits the high one, so an entry at 130 takes up level 1 again until
    // 150.
    EXPECT_EQ(slot->get_overlay(), (overlay_t{{100, 1}, {120, 0}, {130, 1}, {150, 3}}));
    // Painting over everything leaves one span.
    slot->set_level(ovtrs{90, 0}, 100);
    EXPECT_EQ(slot->get_overlay(), (overlay_t{{90, 0}, {190, 3}}));
}

TEST_F(TrsEditorSlot, FindNearestAndAt)
{
    const auto slot = make_slot();
    EXPECT_EQ(slot->find_nearest(50), (ovtrs{0, trs::level_none}));
    slot->set_level(ovtrs{100, 1}, 50);
    slot->set_level(ovtrs{300, 0}, 100);
    // {100,1} {150,3} {300,0} {400,3}
    EXPECT_EQ(slot->find_nearest(120), (ovtrs{100, 1}));
    // The answer is the last entry strictly before the sample: 150 itself still gives the entry at
    // 100, and 151 is the first to give the one at 150.
    EXPECT_EQ(slot->find_nearest(150), (ovtrs{100, 1}));
    EXPECT_EQ(slot->find_nearest(151), (ovtrs{150, 3}));
    // With no entry before the sample the search wraps round to the last entry.
    EXPECT_EQ(slot->find_nearest(50), (ovtrs{400, 3}));
    EXPECT_EQ(slot->find_nearest(900), (ovtrs{400, 3}));
    EXPECT_EQ(slot->at(2), (ovtrs{300, 0}));
    EXPECT_THROW(slot->at(4), std::out_of_range);
    EXPECT_THROW(slot->at(-1), std::out_of_range);
}

TEST_F(TrsEditorSlot, MoveTransitionStaysBetweenItsNeighbours)
{
    const auto slot = make_slot();
    slot->set_level(ovtrs{10, 1}, 10);
    slot->set_level(ovtrs{30, 0}, 20); // {10,1} {20,3} {30,0} {50,3}
    const std::size_t steps = history.steps_count();

    // Without commit nothing changes and nothing is recorded.
    EXPECT_EQ(slot->move_transition(2, 5, false, false), 21);
    // Entry 2 lies between entries at 20 and 50, so it is held to 21 up to 49. Entry 3 has none
    // after it and is held to the range end instead.
    EXPECT_EQ(slot->move_transition(2, 60, false, false), 49);
    EXPECT_EQ(slot->move_transition(3, 5000, false, false), 1000);
    EXPECT_EQ(slot->get_overlay(), (overlay_t{{10, 1}, {20, 3}, {30, 0}, {50, 3}}));
    EXPECT_EQ(history.steps_count(), steps);

    EXPECT_EQ(slot->move_transition(2, 5, true, false), 21);
    EXPECT_EQ(slot->get_overlay(), (overlay_t{{10, 1}, {20, 3}, {21, 0}, {50, 3}}));
    EXPECT_EQ(history.steps_count(), steps + 2);

    // Moving the following entries shifts them all by the same amount.
    EXPECT_EQ(slot->move_transition(1, 40, true, true), 40);
    // Entry 1 goes from 20 to 40, a shift of 20, so 21 becomes 41 and 50 becomes 70. The entry at
    // 21 does not stop the move, since it moves along.
    EXPECT_EQ(slot->get_overlay(), (overlay_t{{10, 1}, {40, 3}, {41, 0}, {70, 3}}));
    EXPECT_THROW(slot->move_transition(4, 0, true, false), std::out_of_range);
    // Two committed moves gave two steps each; the refused index recorded none.
    EXPECT_EQ(history.steps_count(), steps + 4);
}

TEST_F(TrsEditorSlot, UndoRestoresTheOverlayAndANewEditDropsTheRedo)
{
    const auto slot = make_slot();
    slot->set_level(ovtrs{100, 1}, 50);
    slot->set_level(ovtrs{300, 0}, 10);
    const overlay_t both = slot->get_overlay();

    // One undo takes back a whole edit, that is both of its steps.
    history.undo();
    EXPECT_EQ(slot->get_overlay(), (overlay_t{{100, 1}, {150, 3}}));
    history.undo();
    EXPECT_TRUE(slot->get_overlay().empty());
    EXPECT_FALSE(history.can_undo());
    history.redo();
    EXPECT_EQ(slot->get_overlay(), (overlay_t{{100, 1}, {150, 3}}));

    // A new edit after the redo keeps the first edit and drops the undone second.
    slot->set_level(ovtrs{500, 1}, 10);
    // Two steps of the first edit and two of the new one; the pair of the undone edit is gone.
    EXPECT_EQ(history.steps_count(), 4u);
    EXPECT_FALSE(history.can_redo());
    history.undo();
    EXPECT_EQ(slot->get_overlay(), (overlay_t{{100, 1}, {150, 3}}));
    history.undo();
    EXPECT_TRUE(slot->get_overlay().empty());
    history.redo();
    history.redo();
    EXPECT_EQ(slot->get_overlay(), (overlay_t{{100, 1}, {150, 3}, {500, 1}, {510, 3}}));
    EXPECT_NE(slot->get_overlay(), both);
}

TEST_F(TrsEditorSlot, UndoAfterTheSlotIsGoneDoesNothing)
{
    {
        const auto slot = make_slot();
        slot->set_level(ovtrs{100, 1}, 50);
    }
    history.undo();
    // The history still goes back by one edit, although no overlay is left to restore.
    EXPECT_EQ(history.index(), 0u);
}

TEST_F(TrsEditorSlot, ApplyPaintsOverTheCapturedChannel)
{
    // Captured: 0 until 100, 1 until 200, 0 until 600, 1 from 600; 1000 samples.
    trs_test::fill(channel(0), {{100, 1}, {200, 0}, {600, 1}});
    channel(0).set_end(1000, 1);
    const auto slot = make_slot();
    // High over 150..300 (the fall at 200 goes), the captured signal from 300 on.
    slot->set_level(ovtrs{150, 1}, 150);
    slot->start_apply();
    // The merge runs on its own thread, so the store and the overlay are looked at only after it
    // has signalled.
    EXPECT_TRUE(done.wait(vel::timeout{test_wait::generous_ms, false}));
    EXPECT_FALSE(slot->is_busy());
    EXPECT_TRUE(slot->get_overlay().empty());
    EXPECT_TRUE(channel(0).is_rescaled());
    // Nothing is added at 150, where the captured level is 1 already. At 300 the paint ends and
    // the captured level is 0, so the fall moves there from 200.
    EXPECT_EQ(trs_test::walk_forward(channel(0)),
              (transitions_t{{0, 0}, {100, 1}, {300, 0}, {600, 1}, {1000, 1}}));
}

TEST_F(TrsEditorSlot, ApplyKeepsTheLastCapturedTransitionAndSpansAfterIt)
{
    trs_test::fill(channel(0), {{100, 1}, {200, 0}});
    channel(0).set_end(1000, 0);
    const auto slot = make_slot();
    // This span lies before the first captured transition and the next one after the last, so the
    // merge has to paint on both sides of the captured data. Each span ends by going back to the
    // captured level 0.
    slot->set_level(ovtrs{50, 1}, 10);
    slot->set_level(ovtrs{500, 1}, 100);
    slot->apply();
    EXPECT_EQ(trs_test::walk_forward(channel(0)),
              (transitions_t{{0, 0}, {50, 1}, {60, 0}, {100, 1}, {200, 0}, {500, 1}, {600, 0}, {1000, 0}}));
    EXPECT_EQ(channel(0).get_last_sample(), 1000);
}

TEST_F(TrsEditorSlot, ApplyOnAConstantChannelAndAnEmptyOverlay)
{
    channel(0).set_end(1000, 1);
    const auto slot = make_slot();
    slot->apply(); // nothing to merge
    // An empty overlay still signals, and apply has done so by the time it returns, so no waiting
    // time is needed. The store is left unmarked.
    EXPECT_TRUE(done.wait(vel::timeout{0, false}));
    EXPECT_FALSE(channel(0).is_rescaled());

    slot->set_level(ovtrs{400, 0}, 200);
    // 900 + 500 = 1400 is cut at the range end, so the channel stays low up to 1000.
    slot->set_level(ovtrs{900, 0}, 500); // runs past the range end
    slot->apply();
    EXPECT_EQ(trs_test::walk_forward(channel(0)),
              (transitions_t{{0, 1}, {400, 0}, {600, 1}, {900, 0}, {1000, 0}}));

    // Applying again on the result changes nothing but the end mark's count.
    slot->set_level(ovtrs{400, 0}, 10);
    slot->apply();
    EXPECT_EQ(trs_test::walk_forward(channel(0)),
              (transitions_t{{0, 1}, {400, 0}, {600, 1}, {900, 0}, {1000, 0}}));
}

TEST_F(TrsEditorSlot, SlotGoingAwayWaitsForItsMerge)
{
    // 19999 transitions, the last at sample 59997, give the merge enough work that it may still be
    // running when the slot is reset. make_slot would mark the end at 1000, so the slot is made
    // directly with an end of 60000.
    for (std::uint64_t i = 1; i < 20000; ++i)
        channel(0).add(i * 3, static_cast<int>(i & 1));
    channel(1).set_end(60000, 0);
    auto slot = transitions.make_editor_slot(0, &history, &done);
    slot->set_level(ovtrs{100, 1}, 1000);
    slot->start_apply();
    slot.reset(); // joins the merge thread; ASan reports any use after free
    // Passes without waiting because the signal was given before the reset returned.
    EXPECT_TRUE(done.wait(vel::timeout{0, false}));
    EXPECT_TRUE(channel(0).is_rescaled());
}

TEST(UndoRedo, HistoryKeepsAtMostItsMaximumAndAlternates)
{
    undo_redo history(4);
    std::vector<int> restored;
    // Three edits make six steps, but the history holds four, so the pair of edit 0 drops out. The
    // two undos then run the before steps of edits 2 and 1, giving 20 and 10, and the redo runs
    // the after step of edit 1, giving 11.
    for (int i = 0; i < 3; ++i) {
        history.record({[&restored, i] { restored.push_back(i * 10); }, undo_redo::op_before});
        history.record({[&restored, i] { restored.push_back(i * 10 + 1); }, undo_redo::op_after});
    }
    EXPECT_EQ(history.steps_count(), 4u);
    history.undo();
    history.undo();
    EXPECT_EQ(restored, (std::vector<int>{20, 10}));
    EXPECT_FALSE(history.can_undo());
    history.redo();
    EXPECT_EQ(restored, (std::vector<int>{20, 10, 11}));
}

// Steps must alternate between before and after, since undo and redo move by pairs. EXPECT_DEATH
// runs the second record in a child process and looks for the failed condition in its error
// output.
TEST(UndoRedoDeathTest, RepeatedOpStopsTheProgram)
{
    undo_redo history;
    history.record({{}, undo_redo::op_before});
    EXPECT_DEATH(history.record({{}, undo_redo::op_before}), "current.op != previous_op");
}

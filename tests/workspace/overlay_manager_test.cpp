/*
 * Drives Overlay_manager through an edition: reset_editors makes one editor per channel, set_level
 * draws into an editor's overlay, undo and redo walk one history shared by the channels, and
 * stopEdition either discards the overlays or writes them into the channel stores. Writing goes on
 * after stopEdition returns, so tests wait on is_applying, is_rescaled, the new-data event or
 * expired weak pointers before checking the result. Holding a channel's mutex keeps its write from
 * finishing and makes the state in between observable. The last two tests destroy the manager, or
 * its whole workspace, without waiting first.
 */
#include "highlevel/workspace/overlay_manager.h"

#include "features/trs/manager.h"
#include "features/trs/store.h"
#include "workspace_fixture.h"

#include "common/wait_until.h"
#include "trs/trs_test_util.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>

using trs::editor::ovtrs;
using overlay_t = std::vector<ovtrs>;
using transitions_t = std::vector<std::pair<std::int64_t, int>>;

namespace {

// Three channels whose range ends at 1000.
class OverlayManager : public ::testing::Test
{
protected:
    // Only channel 1 gets an end here, yet the first test expects a range end of 1000 from all
    // three editors: the range comes from the channels together, not from each editor's own store.
    OverlayManager() { channel(1).set_end(1000, 0); }

    trs::store& channel(std::uint64_t index) { return *transitions.get_channel_store(index).transitions; }
    // Works only between reset_editors and stopEdition. Outside an edition the editor list is
    // empty and at() throws std::out_of_range.
    overlay_t overlay(std::size_t index) { return overlays.get_editors().at(index)->get_overlay(); }
    // One edit (a before/after pair in the history) on a channel.
    void draw(std::size_t index, ovtrs from, std::int64_t length)
    {
        overlays.get_editors().at(index)->set_level(from, length);
    }

    std::vector<std::weak_ptr<trs::editor::channel_slot>> watch_editors()
    {
        // Weak pointers, because a shared_ptr kept here would hold the editors alive and all_gone
        // could then never become true.
        std::vector<std::weak_ptr<trs::editor::channel_slot>> watched;
        for (const auto& editor : overlays.get_editors())
            watched.push_back(editor);
        return watched;
    }

    static bool all_gone(const std::vector<std::weak_ptr<trs::editor::channel_slot>>& watched)
    {
        // An empty list counts as all gone, so watch_editors has to be called while the editors
        // still exist.
        for (const auto& editor : watched) {
            if (!editor.expired())
                return false;
        }
        return true;
    }

    // The order of these three matters: transitions takes the address of data_ready and overlays
    // refers to transitions. Members are destroyed in reverse, so the overlay manager goes first,
    // while what it uses is still there.
    vel::semaphore data_ready{1, 0};
    trs::manager transitions{3, &data_ready};
    Overlay_manager overlays{3, transitions};
};

// One edit leaves two overlay entries: its level at the start, and a 3 at start plus length, from
// where the captured signal counts again. Level 1 at 100 for 50 gives {100, 1} and {150, 3}.
const overlay_t first_edit{{100, 1}, {150, 3}};
const overlay_t second_edit{{200, 0}, {220, 3}};

} // namespace

TEST_F(OverlayManager, StartsWithoutEditorsAndBuildsOnePerChannel)
{
    EXPECT_EQ(overlays.get_tool(), Overlay_manager::tool_none);
    overlays.set_tool(Overlay_manager::tool_move);
    EXPECT_EQ(overlays.get_tool(), Overlay_manager::tool_move);

    const Overlay_manager::grid_settings grid = overlays.get_grid();
    EXPECT_TRUE(grid.show_grid);
    EXPECT_FALSE(grid.snap_to_grid);
    EXPECT_EQ(grid.grid_size, 0u);
    EXPECT_EQ(grid.grid_mode, Overlay_manager::grid_auto);
    overlays.set_grid({false, true, 250, Overlay_manager::grid_custom});
    EXPECT_TRUE(overlays.get_grid().snap_to_grid);
    EXPECT_EQ(overlays.get_grid().grid_size, 250u);
    EXPECT_EQ(overlays.get_grid().grid_mode, Overlay_manager::grid_custom);

    EXPECT_FALSE(overlays.is_enabled());
    EXPECT_TRUE(overlays.get_editors().empty());
    EXPECT_FALSE(overlays.can_undo());
    EXPECT_FALSE(overlays.undo());
    EXPECT_FALSE(overlays.redo());

    overlays.reset_editors();
    EXPECT_TRUE(overlays.is_enabled());
    const auto editors = overlays.get_editors();
    ASSERT_EQ(editors.size(), 3u);
    for (const auto& editor : editors) {
        EXPECT_EQ(editor->get_range_end(), 1000);
        EXPECT_EQ(editor->size(), 0u);
        EXPECT_FALSE(editor->is_busy());
    }
    EXPECT_FALSE(overlays.can_undo());
    EXPECT_FALSE(overlays.can_redo());
}

// Two edits on two channels: [before 1, after 1, before 2, after 2], index 3.
TEST_F(OverlayManager, UndoAndRedoWalkTheSharedPairs)
{
    overlays.reset_editors();
    draw(0, {100, 1}, 50);
    draw(1, {200, 0}, 20);
    EXPECT_TRUE(overlays.can_undo());
    EXPECT_FALSE(overlays.can_redo());

    // Undo lands on "before" entries and redo on "after" entries. The index goes from 3 to 2 and
    // then to 0; the redos below take it to 1 and then to 3. Each step changes only the channel
    // its edit was drawn on.
    ASSERT_TRUE(overlays.undo()); // before 2
    EXPECT_EQ(overlay(0), first_edit);
    EXPECT_TRUE(overlay(1).empty());
    ASSERT_TRUE(overlays.undo()); // before 1
    EXPECT_TRUE(overlay(0).empty());
    EXPECT_TRUE(overlay(1).empty());
    EXPECT_FALSE(overlays.can_undo());
    EXPECT_FALSE(overlays.undo());

    ASSERT_TRUE(overlays.redo()); // after 1
    EXPECT_EQ(overlay(0), first_edit);
    EXPECT_TRUE(overlay(1).empty());
    EXPECT_TRUE(overlays.can_redo());
    ASSERT_TRUE(overlays.redo()); // after 2
    EXPECT_EQ(overlay(0), first_edit);
    EXPECT_EQ(overlay(1), second_edit);
    EXPECT_FALSE(overlays.can_redo());
    EXPECT_FALSE(overlays.redo());
}

// Each edition is a history of its own: after leaving editing (either way)
// and starting again, nothing of the previous edition can be undone, and
// the new edition's edits can.
TEST_F(OverlayManager, ANewEditionStartsANewHistory)
{
    for (const bool discard : {true, false}) {
        SCOPED_TRACE(discard);
        overlays.reset_editors();
        draw(0, {100, 1}, 50);
        draw(1, {200, 0}, 20);
        ASSERT_TRUE(overlays.can_undo());
        overlays.stopEdition(discard);
        // An applied edition is written on a thread of its own; the next
        // edition starts once it is over.
        ASSERT_TRUE(test_wait::until([&] { return !overlays.is_applying(); }));

        // Must succeed before draw is called: a refused reset leaves no editors to draw into.
        ASSERT_TRUE(overlays.reset_editors());
        EXPECT_FALSE(overlays.can_undo());
        EXPECT_FALSE(overlays.can_redo());
        EXPECT_FALSE(overlays.undo());
        // The only edit of the new edition, so one undo must empty the history. A step left over
        // from channels 0 or 1 would keep can_undo true below.
        draw(2, {300, 1}, 10);
        ASSERT_TRUE(overlays.undo());
        EXPECT_TRUE(overlay(2).empty());
        EXPECT_FALSE(overlays.can_undo()) << "the old edition's steps are gone";
        ASSERT_TRUE(overlays.redo());
        EXPECT_EQ(overlay(2), (overlay_t{{300, 1}, {310, 3}}));
        // A discard leaves no write pending, so the next pass can start its edition at once.
        overlays.stopEdition(true);
    }
}

TEST_F(OverlayManager, AnEditAfterOneUndoDropsTheUndonePair)
{
    overlays.reset_editors();
    draw(0, {100, 1}, 50);
    draw(0, {200, 0}, 20);
    ASSERT_TRUE(overlays.undo());
    EXPECT_EQ(overlay(0), first_edit);

    // This edit replaces the undone pair at 200. Two pairs remain, the first edit and this one,
    // which is why exactly two undos and two redos succeed below, across two channels.
    draw(1, {500, 1}, 10);
    EXPECT_FALSE(overlays.can_redo());
    ASSERT_TRUE(overlays.undo());
    EXPECT_TRUE(overlay(1).empty());
    EXPECT_EQ(overlay(0), first_edit); // the undone edit does not come back
    ASSERT_TRUE(overlays.undo());
    EXPECT_TRUE(overlay(0).empty());
    EXPECT_FALSE(overlays.can_undo());

    ASSERT_TRUE(overlays.redo());
    ASSERT_TRUE(overlays.redo());
    EXPECT_FALSE(overlays.can_redo());
    EXPECT_EQ(overlay(0), first_edit);
    EXPECT_EQ(overlay(1), (overlay_t{{500, 1}, {510, 3}}));
}

TEST_F(OverlayManager, HistoryKeepsAtMostAHundredStepsAfterThe51stPair)
{
    overlays.reset_editors();
    // Edits start at 10, 20 up to 510 and last 5 each, so they never touch or merge: 51 edits give
    // 102 overlay entries.
    for (std::int64_t edit = 1; edit <= 51; ++edit)
        draw(0, {edit * 10, 1}, 5);
    const overlay_t all = overlay(0);
    ASSERT_EQ(all.size(), 102u);

    int undone = 0;
    while (overlays.undo())
        ++undone;
    // 50 pairs are left: the oldest state back is the one after edit 1.
    EXPECT_EQ(undone, 50);
    // The 51st pair would make 102 steps, so the oldest pair was dropped. Edit 1 (10 to 15) can
    // therefore no longer be undone and stays in the overlay.
    EXPECT_EQ(overlay(0), (overlay_t{{10, 1}, {15, 3}}));

    int redone = 0;
    while (overlays.redo())
        ++redone;
    EXPECT_EQ(redone, 50);
    EXPECT_EQ(overlay(0), all);
}

TEST_F(OverlayManager, UndoAndRedoAreRefusedWhileDisabled)
{
    overlays.reset_editors();
    draw(0, {100, 1}, 50);
    draw(0, {200, 0}, 20);
    ASSERT_TRUE(overlays.undo());
    // With one of two edits undone, a step is available in both directions, so the refusals below
    // can only come from the disabled state.
    const overlay_t middle = overlay(0);

    overlays.set_enabled(false);
    EXPECT_FALSE(overlays.can_undo());
    EXPECT_FALSE(overlays.can_redo());
    EXPECT_FALSE(overlays.undo());
    EXPECT_FALSE(overlays.redo());
    EXPECT_EQ(overlay(0), middle);

    // Disabling kept the history: both directions are available again without a new edition.
    overlays.set_enabled(true);
    EXPECT_TRUE(overlays.can_undo());
    EXPECT_TRUE(overlays.can_redo());

    overlays.stopEdition(true);
    EXPECT_FALSE(overlays.undo());
    EXPECT_FALSE(overlays.redo());
}

TEST_F(OverlayManager, DiscardDropsTheOverlaysAndLeavesNoEditor)
{
    trs_test::fill(channel(0), {{100, 1}, {200, 0}});
    channel(0).set_end(1000, 0);
    const transitions_t captured = trs_test::walk_forward(channel(0));
    overlays.reset_editors();
    draw(0, {150, 1}, 150);
    draw(2, {10, 1}, 10);
    const auto watched = watch_editors();

    overlays.stopEdition(true);
    EXPECT_FALSE(overlays.is_enabled());
    EXPECT_TRUE(overlays.get_editors().empty());
    EXPECT_TRUE(all_gone(watched));
    // No wait is needed before these checks: a discard is complete when stopEdition returns, and
    // the captured transitions are as they were.
    EXPECT_EQ(trs_test::walk_forward(channel(0)), captured);
    EXPECT_FALSE(channel(0).is_rescaled());
    EXPECT_FALSE(channel(2).is_rescaled());
}

TEST_F(OverlayManager, ApplyDestroysTheEditorsOnlyAfterEachWroteItsOverlay)
{
    trs_test::fill(channel(0), {{100, 1}, {200, 0}, {600, 1}});
    channel(0).set_end(1000, 1);
    overlays.reset_editors();
    draw(0, {150, 1}, 150);
    draw(1, {400, 1}, 100);
    const auto watched = watch_editors();

    {
        // Channel 0's writing waits for its channel while channel 1's ends.
        std::lock_guard<std::mutex> hold(*transitions.get_channel_store(0).mutex);
        // The lock is taken before the write starts, so channel 0 cannot be finished before the
        // checks in this block have run.
        overlays.stopEdition(false);
        EXPECT_FALSE(overlays.is_enabled());
        EXPECT_TRUE(overlays.is_applying());
        ASSERT_TRUE(test_wait::until([&] { return channel(1).is_rescaled(); }));
        // The editors left the list at once; the one still writing lives on.
        EXPECT_TRUE(overlays.get_editors().empty());
        EXPECT_FALSE(watched[0].expired());
        EXPECT_FALSE(channel(0).is_rescaled());
    }
    ASSERT_TRUE(test_wait::until([&] { return all_gone(watched) && !overlays.is_applying(); }));
    EXPECT_TRUE(overlays.get_editors().empty());
    // Captured: 1 from 100 to 200, 0 until 600, then 1. The overlay holds 1 from 150 to 300, so
    // the falling edge moves from 200 to 300, while 150 adds no transition because the level is
    // already 1 there.
    EXPECT_EQ(trs_test::walk_forward(channel(0)),
              (transitions_t{{0, 0}, {100, 1}, {300, 0}, {600, 1}, {1000, 1}}));
    EXPECT_EQ(trs_test::walk_forward(channel(1)), (transitions_t{{0, 0}, {400, 1}, {500, 0}, {1000, 0}}));
    EXPECT_FALSE(channel(2).is_rescaled()); // nothing drawn there
}

// Whoever reads the channels (the time blocks) hears of the written
// overlays; the rewritten channel keeps its end, so the store's own watch
// would see nothing.
TEST_F(OverlayManager, WrittenOverlaysAreAnnouncedOnTheNewDataEvent)
{
    vel::semaphore applied{1, 0};
    Overlay_manager announcing{3, transitions, &applied};
    announcing.reset_editors();
    announcing.get_editors().at(1)->set_level(ovtrs{100, 1}, 50);
    announcing.stopEdition(false);
    ASSERT_TRUE(applied.wait(vel::timeout{test_wait::generous_ms, false}));
    EXPECT_TRUE(channel(1).is_rescaled());
    // The event comes after the apply has ended, so a listener woken by it can start a new edition
    // straight away, as the next reset_editors does.
    EXPECT_FALSE(announcing.is_applying());

    // A discard writes nothing and announces nothing.
    ASSERT_TRUE(announcing.reset_editors());
    announcing.get_editors().at(1)->set_level(ovtrs{300, 1}, 50);
    announcing.stopEdition(true);
    // A zero timeout only polls. The wait above used up the first announcement, so success here
    // would mean the discard had sent one.
    EXPECT_FALSE(applied.wait(vel::timeout{0, false}));
}

// A drawing started while an apply is written would draw over a channel
// about to change, into editors the writing may already have read.
TEST_F(OverlayManager, EditingAgainIsRefusedUntilTheApplyIsWritten)
{
    overlays.reset_editors();
    draw(0, {100, 1}, 50);
    const auto watched = watch_editors();
    {
        std::lock_guard<std::mutex> hold(*transitions.get_channel_store(0).mutex);
        overlays.stopEdition(false);
        // The held mutex keeps the write pending, so the refusal does not depend on timing. A
        // refused call must also leave the manager disabled and without editors.
        EXPECT_FALSE(overlays.reset_editors());
        EXPECT_FALSE(overlays.is_enabled());
        EXPECT_TRUE(overlays.get_editors().empty());
    }
    ASSERT_TRUE(test_wait::until([&] { return !overlays.is_applying(); }));
    ASSERT_TRUE(overlays.reset_editors());

    // The writing ended and its editors went before the new ones came.
    EXPECT_TRUE(channel(0).is_rescaled());
    EXPECT_TRUE(all_gone(watched));
    EXPECT_TRUE(overlays.is_enabled());
    const auto editors = overlays.get_editors();
    ASSERT_EQ(editors.size(), 3u);
    for (const auto& editor : editors)
        EXPECT_EQ(editor->size(), 0u);
}

// The manager going away while the overlays are written waits for them;
// the sanitizer reports any thread still using it.
TEST(OverlayManagerLifetime, ManagerGoingAwayWaitsForTheWriting)
{
    vel::semaphore data_ready{1, 0};
    trs::manager transitions{2, &data_ready};
    trs::store& channel = *transitions.get_channel_store(0).transitions;
    // Adds 19999 alternating transitions at 3, 6 up to 59997, just below the end set at 60000, to
    // give the write enough work to be likely still running when the manager goes.
    for (std::uint64_t i = 1; i < 20000; ++i)
        channel.add(i * 3, static_cast<int>(i & 1));
    channel.set_end(60000, 0);

    auto overlays = std::make_unique<Overlay_manager>(2, transitions);
    overlays->reset_editors();
    overlays->get_editors().at(0)->set_level(ovtrs{100, 1}, 1000);
    overlays->stopEdition(false);
    overlays.reset();
    // The rewritten channel shows that the destructor let the write finish instead of abandoning
    // it.
    EXPECT_TRUE(channel.is_rescaled());
}

TEST(OverlayManagerLifetime, ClosingAWorkspaceWhileItsOverlayIsWritten)
{
    workspace_test::stand_in_family kt{hw::device_t::kt, workspace_test::make_one_slot};
    workspace_test::box_answers boxes;
    auto workspace = std::make_unique<Workspace>(workspace_test::kt4_demo, nullptr);
    Workspace_device& device = *workspace->get_device();
    trs::store& channel = *device.get_trs_manager().get_channel_store(0).transitions;
    for (std::uint64_t i = 1; i < 20000; ++i)
        channel.add(i * 3, static_cast<int>(i & 1));
    channel.set_end(60000, 0);

    Overlay_manager& overlays = device.get_trs_editor();
    overlays.reset_editors();
    ASSERT_EQ(overlays.get_editors().size(), 4u);
    overlays.get_editors().at(0)->set_level(ovtrs{100, 1}, 1000);
    overlays.stopEdition(false);
    // The device, channel and overlay references above were all reached through the workspace, so
    // nothing is checked after this. The test passes when closing returns without a crash or a
    // hang.
    workspace.reset();
}

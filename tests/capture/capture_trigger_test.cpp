/*
 * Checks the coordinator that collects one pretrigger span per group, takes the smallest and hands
 * it to a log and a trigger callback. The last missing report completes a round, and threads
 * blocked in get_nearest then get the result. Calling reset opens a new round, while wake frees
 * waiters before a round is complete.
 */
#include "hw/zelvaro_capture/capture_trigger.h"

#include "capture_test_util.h"

#include <gtest/gtest.h>

#include <future>
#include <stdexcept>

namespace {

class CaptureTriggerTest : public ::testing::Test
{
protected:
    capture_test::callback_log log;
};

TEST_F(CaptureTriggerTest, TheSmallestSpanIsLoggedAndHandedOverOnce)
{
    hw::capture_trigger trigger(3, log.log_fn(), log.add_trig_fn());
    EXPECT_EQ(trigger.get_groups_count(), 3u);
    trigger.report_pretrigger(0, 120);
    trigger.report_pretrigger(2, 100);
    EXPECT_FALSE(trigger.all_reported());
    EXPECT_TRUE(log.triggers().empty());
    // Group 1 comes last with the largest span, so the result must be min(120, 100, 150) = 100 and
    // not the latest report.
    trigger.report_pretrigger(1, 150);
    EXPECT_TRUE(trigger.all_reported());
    EXPECT_EQ(trigger.get_nearest(), 100);
    trigger.report_pretrigger(1, 5); // late reports change nothing
    EXPECT_EQ(trigger.get_nearest(), 100);
    EXPECT_EQ(log.triggers(), (std::vector<qint64>{100}));
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"nearest trigger marker calculated as: 100"}));

    trigger.reset();
    EXPECT_FALSE(trigger.all_reported());
    trigger.report_pretrigger(0, 7);
    trigger.report_pretrigger(1, 8);
    trigger.report_pretrigger(2, 9);
    // The second round yields min(7, 8, 9) = 7; had the late 5 been kept, it would have won.
    EXPECT_EQ(log.triggers(), (std::vector<qint64>{100, 7}));
}

TEST_F(CaptureTriggerTest, WithoutGroupsEverythingHasReported)
{
    hw::capture_trigger trigger(0, log.log_fn(), log.add_trig_fn());
    EXPECT_TRUE(trigger.all_reported());
}

TEST_F(CaptureTriggerTest, AGroupBeyondTheEntriesIsRefused)
{
    hw::capture_trigger trigger(2, log.log_fn(), log.add_trig_fn());
    EXPECT_THROW(trigger.report_pretrigger(2, 0), std::out_of_range);
    trigger.report_pretrigger(0, 0); // the mutex was released
    // One of two groups has reported; counting the refused call as well would make this true.
    EXPECT_FALSE(trigger.all_reported());
}

TEST_F(CaptureTriggerTest, WaitersAreReleasedWhenTheLastGroupReports)
{
    hw::capture_trigger trigger(2, log.log_fn(), log.add_trig_fn());
    trigger.report_pretrigger(0, 40);
    auto waiter = std::async(std::launch::async, [&] { return trigger.get_nearest(); });
    // With one report missing the waiter must still be blocked, so the short wait has to time out.
    EXPECT_EQ(waiter.wait_for(std::chrono::milliseconds(20)), std::future_status::timeout);
    trigger.report_pretrigger(1, 30);
    EXPECT_EQ(waiter.get(), 30);
}

TEST_F(CaptureTriggerTest, WakeReleasesWaitersWithTheLastKnownSpan)
{
    hw::capture_trigger trigger(2, log.log_fn(), log.add_trig_fn());
    trigger.report_pretrigger(0, 10);
    trigger.report_pretrigger(1, 20);
    trigger.reset();
    trigger.report_pretrigger(0, 50);
    auto waiter = std::async(std::launch::async, [&] { return trigger.get_nearest(); });
    // This may run before the other thread enters get_nearest, so the release must also hold for a
    // waiter that arrives later. The result is 10 from the finished round, not the 50 of the
    // incomplete one.
    trigger.wake();
    EXPECT_EQ(waiter.get(), 10);
    EXPECT_FALSE(trigger.all_reported());
}

// The trigger callback places the marker, whose listeners may look at the
// capture: nothing of the coordinator may be locked while it runs.
TEST_F(CaptureTriggerTest, CallbacksRunWithTheCoordinatorUnlocked)
{
    // The callbacks are built before the trigger exists, so they reach it through this pointer,
    // which must be set before the last report.
    hw::capture_trigger* self = nullptr;
    bool reported_inside = false;
    std::int64_t nearest_inside = -1;
    hw::capture_trigger trigger(
        2, [&](std::string) { reported_inside = self->all_reported(); },
        [&](qint64) { nearest_inside = self->get_nearest(); });
    self = &trigger;
    trigger.report_pretrigger(0, 3);
    trigger.report_pretrigger(1, 4);
    EXPECT_TRUE(reported_inside);
    EXPECT_EQ(nearest_inside, 3);
}

TEST_F(CaptureTriggerTest, AFailingCallbackStillReleasesTheWaiters)
{
    hw::capture_trigger trigger(2, log.log_fn(), [](qint64) { throw std::runtime_error("marker failed"); });
    trigger.report_pretrigger(0, 40);
    auto waiter = std::async(std::launch::async, [&] { return trigger.get_nearest(); });
    // The error leaves through the last report, yet the waiter must still get min(40, 30) = 30, or
    // get() below would block.
    EXPECT_THROW(trigger.report_pretrigger(1, 30), std::runtime_error);
    EXPECT_EQ(waiter.get(), 30);
}

} // namespace

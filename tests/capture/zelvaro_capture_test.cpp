/*
 * Feeds hand-made records to the capture sink and compares the channel timelines, trigger samples
 * and log lines that come out. A capture starts with reset, which sets the pretrigger length, the
 * sampling period and the sample limit; append then takes records for one group at a time.
 * Appended records can wait in a chunk, so the tests call consume_all, or flush stale groups,
 * before they read the channels from the store. With more than one group, the trigger is complete
 * only when each group has delivered its trigger record, and the groups are then aligned on a
 * common trigger sample.
 */
#include "hw/zelvaro_capture/zelvaro_capture.h"

#include "capture_test_util.h"
#include "injected_allocation_failure.h"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>
#include <thread>

namespace {

using namespace capture_test;

using timeline = std::vector<std::pair<std::int64_t, int>>;

// Bundles a sink with the store it writes to and the log its callbacks fill. A watermark of 1000
// is used unless a test asks for another.
template <typename R>
class sink_under_test
{
public:
    sink_under_test(std::uint8_t n_channels, std::uint64_t watermark = 1000)
        : holder(std::max<std::uint8_t>(n_channels, 1)),
          sink(n_channels, holder.manager, watermark, log.add_trig_fn(), log.log_fn())
    {}

    channel_timeline channel(std::uint64_t ch) { return read_channel(holder.manager, ch); }

    // The order matters: sink is built from log and holder, so it must be declared after them, and
    // it is then also destroyed before them.
    callback_log log;
    store_holder holder;
    hw::zelvaro_capture<R> sink;
};

TEST(CaptureGroupsTest, GroupCountRule)
{
    // Up to 18 channels make one group, while 36 and 54 make two and three.
    const std::pair<int, int> rows[] = {{1, 1}, {4, 1}, {9, 1}, {16, 1}, {18, 1}, {36, 2}, {54, 3}};
    for (const auto& row : rows)
        EXPECT_EQ(hw::capture_groups_count(static_cast<std::uint8_t>(row.first)), row.second) << row.first;
}

// A conversion thread per core a group has, one to four, none left without one.
TEST(CaptureGroupsTest, ConversionThreadsFollowTheCoresOfEachGroup)
{
    struct row
    {
        unsigned cores;
        unsigned groups;
        unsigned threads;
    };
    // The cores are divided by the groups, rounded down and kept between 1 and 4: 8 cores for 3
    // groups give 2 threads, 2 for 3 give 1, and 16 for 3 give 4 instead of 5. The last row asks
    // for one thread even with no cores and no groups.
    const row rows[] = {{1, 1, 1}, {2, 1, 2}, {3, 1, 3}, {4, 1, 4}, {64, 1, 4}, {2, 3, 1},
                        {6, 3, 2}, {8, 3, 2}, {9, 3, 3}, {16, 3, 4}, {8, 2, 4}, {0, 0, 1}};
    for (const row& each : rows)
        EXPECT_EQ(hw::conversion_threads_for(each.cores, each.groups), each.threads)
            << each.cores << " cores, " << each.groups << " groups";
}

// Each group's bit b drives channel first + b, group 0 holding the highest
// channels. The groups trigger on their first record (no history), so one
// thread can feed them all.
TEST(CaptureGroupsTest, ChannelsOfEachGroup)
{
    struct row
    {
        std::uint8_t channels;
        std::vector<int> first_channel_of_group;
    };
    const row rows[] = {{4, {0}}, {9, {0}}, {18, {0}}, {36, {18, 0}}, {54, {36, 18, 0}}};
    for (const row& r : rows) {
        sink_under_test<vt7g_record> t(r.channels);
        ASSERT_EQ(t.sink.groups_count(), r.first_channel_of_group.size());
        t.sink.reset(0, 1e-6, 1000);
        const int per_group = r.channels / t.sink.groups_count();
        for (std::uint8_t g = 0; g < t.sink.groups_count(); ++g) {
            auto trigger = record<vt7g_record>(0, 0, true);
            t.sink.append(trigger, g);
            std::uint64_t word = 0;
            // Bits already set stay set, so each channel rises once and stays high. Only bit 0
            // gets a long delay, which makes the times differ between groups: in group 1, bit 0
            // rises at 101, bit 1 at 102 and bit 2 at 103.
            for (int b = 0; b < per_group; ++b) {
                word |= std::uint64_t{1} << b;
                auto rising = record<vt7g_record>(word, b == 0 ? 100 * g + 1 : 1);
                t.sink.append(rising, g);
            }
        }
        t.sink.consume_all();
        for (std::uint8_t g = 0; g < t.sink.groups_count(); ++g) {
            for (int b = 0; b < per_group; ++b) {
                const int ch = r.first_channel_of_group[g] + b;
                const std::int64_t rise = 100 * g + b + 1;
                EXPECT_EQ(t.channel(ch).changes, (timeline{{0, 0}, {rise, 1}}))
                    << int(r.channels) << " channels, channel " << ch;
            }
        }
    }
}

TEST(CaptureGroupsTest, ConstructionLogsEveryGroup)
{
    sink_under_test<vt7g_record> t(54, 200'000);
    EXPECT_EQ(t.log.lines(), (std::vector<std::string>{
                                 "Trying to allocate capture groups with params 200000/10000 for group 0",
                                 "Trying to allocate capture groups with params 200000/10000 for group 1",
                                 "Trying to allocate capture groups with params 200000/10000 for group 2",
                             }));
    EXPECT_EQ(t.sink.get_watermark(), 200'000u);
    EXPECT_EQ(t.sink.get_append_chunk_size(), 10000u);
}

TEST(CaptureGroupsTest, ShortMemoryHalvesBothSizes)
{
    store_holder holder(36);
    callback_log log;
    std::unique_ptr<hw::zelvaro_capture<rm5_record>> sink;
    {
        // The chunks of 10000 records cannot be had; 5000 can.
        const std::size_t chunk_bytes = 10000 * sizeof(rm5_record);
        // The failure lives only in this inner block, which ends before the checks. One failed
        // allocation halves the watermark and the chunk size together, and the allocation starts
        // over from group 0, so that all groups end up with the same sizes.
        injected_allocation_failure failure(chunk_bytes, chunk_bytes,
                                            injected_allocation_failure::where::this_thread);
        sink = std::make_unique<hw::zelvaro_capture<rm5_record>>(36, holder.manager, 400'000,
                                                                 log.add_trig_fn(), log.log_fn());
    }
    EXPECT_EQ(log.lines(), (std::vector<std::string>{
                               "Trying to allocate capture groups with params 400000/10000 for group 0",
                               "Allocation failed",
                               "Trying to allocate capture groups with params 200000/5000 for group 0",
                               "Trying to allocate capture groups with params 200000/5000 for group 1",
                           }));
    EXPECT_EQ(sink->get_watermark(), 200'000u);
    EXPECT_EQ(sink->get_append_chunk_size(), 5000u);
}

TEST(CaptureGroupsTest, GivesUpWithBadAllocWhenHalvingCannotHelp)
{
    store_holder holder(8);
    callback_log log;
    // This is about 2^63 records. Even after six halvings about 2^57 are left, so each attempt
    // fails, and the seventh failure is the last before the exception is passed on.
    const std::uint64_t impossible = std::numeric_limits<std::uint64_t>::max() / 2;
    EXPECT_THROW(
        hw::zelvaro_capture<kt_record>(8, holder.manager, impossible, log.add_trig_fn(), log.log_fn()),
        std::bad_alloc);
    const auto lines = log.lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Allocation failed"), 7);
}

class SingleGroupTest : public ::testing::Test
{
protected:
    sink_under_test<rm5_record> t{16};

    // Sixteen channels form a single group, hence index 0. The record needs a name because append
    // takes it by reference and may change it.
    void append(std::uint64_t word, std::uint64_t delay, bool trigger = false)
    {
        auto r = record<rm5_record>(word, delay, trigger);
        t.sink.append(r, 0);
    }
};

TEST_F(SingleGroupTest, TriggerOnTheFirstRecordStartsTheCaptureThere)
{
    t.sink.reset(100, 1e-6, 1000);
    auto trigger = record<rm5_record>(0b1, 77, true);
    t.sink.append(trigger, 0);
    // Nothing precedes this record, so its delay of 77 has no meaning for the capture. append sets
    // it to 0 in the caller's record, and the capture begins at sample 0 with its levels.
    EXPECT_EQ(trigger.delay, 0u);
    append(0b0, 10);
    t.sink.consume_all();
    EXPECT_EQ(t.log.triggers(), (std::vector<qint64>{0}));
    EXPECT_EQ(t.log.lines().back(), "nearest trigger marker calculated as: 0");
    EXPECT_EQ(t.channel(0).changes, (timeline{{0, 1}, {10, 0}}));
    EXPECT_EQ(t.channel(0).end, 10);
}

TEST_F(SingleGroupTest, NoPretriggerSamplesStartAtTheNewestHistoryRecord)
{
    t.sink.reset(0, 1e-6, 1000);
    append(0b01, 5);
    append(0b10, 5);
    append(0b11, 5);
    // Only the record 0b11 survives from the history and becomes sample 0, with both channels
    // high. The trigger record follows 4 samples later and takes both low.
    append(0b00, 4, true);
    t.sink.consume_all();
    EXPECT_EQ(t.log.triggers(), (std::vector<qint64>{0}));
    EXPECT_EQ(t.channel(0).changes, (timeline{{0, 1}, {4, 0}}));
    EXPECT_EQ(t.channel(1).changes, (timeline{{0, 1}, {4, 0}}));
}

TEST_F(SingleGroupTest, HistoryIsCutAtTheFirstRecordCoveringThePretriggerSamples)
{
    // Adding up delays from the newest record back gives 4, 8 and 12, and record 2 is the first to
    // reach 10. Its own delay lies before the new start, so the kept span is 4 + 4 = 8, less than
    // the 10 asked for.
    t.sink.reset(10, 1e-6, 1000);
    for (int i = 0; i < 5; ++i)
        append(i & 1, 4); // levels 0 1 0 1 0, each 4 samples apart
    append(0b1, 3, true);
    t.sink.consume_all();
    // Records 2, 3, 4 are kept: the span is 8.
    EXPECT_EQ(t.log.triggers(), (std::vector<qint64>{8}));
    EXPECT_EQ(t.channel(0).changes, (timeline{{0, 0}, {4, 1}, {8, 0}, {11, 1}}));
    // Samples are counted from the trigger marker at 8, so the history is left out and only the
    // trigger record's delay of 3 counts.
    EXPECT_EQ(t.sink.get_consumed_samples(), 3);
}

TEST_F(SingleGroupTest, ShortHistoryKeepsEverything)
{
    t.sink.reset(100, 1e-6, 1000);
    append(0b1, 5);
    append(0b0, 6);
    append(0b1, 7);
    append(0b0, 1, true);
    t.sink.consume_all();
    // The delay of the first record leads up to the start and is not counted: 6 + 7 = 13. The
    // trigger record comes one sample later, at 14.
    EXPECT_EQ(t.log.triggers(), (std::vector<qint64>{13}));
    EXPECT_EQ(t.channel(0).changes, (timeline{{0, 1}, {6, 0}, {13, 1}, {14, 0}}));
}

TEST_F(SingleGroupTest, TheSampleLimitEndsEveryChannelExactlyThere)
{
    t.sink.reset(0, 1e-6, 50);
    append(0b0, 0, true);
    append(0b1, 30);
    append(0b0, 40); // crosses the limit: its levels land on sample 50
    append(0b1, 10); // beyond the limit: dropped
    // The count is not cut at the limit: 30 + 40 = 70, though the channels end at 50. The dropped
    // record adds nothing, or this would be 80.
    EXPECT_EQ(t.sink.get_consumed_samples(), 70);
    t.sink.consume_all();
    EXPECT_EQ(t.channel(0).changes, (timeline{{0, 0}, {30, 1}, {50, 0}}));
    EXPECT_EQ(t.channel(0).end, 50);
    // A channel that never changes only gets its end, at level 0.
    EXPECT_EQ(t.channel(1).changes, (timeline{{0, 0}}));
    EXPECT_EQ(t.channel(1).end, 50);
}

TEST_F(SingleGroupTest, EveryCaptureStartsAfresh)
{
    t.sink.reset(0, 1e-6, 100);
    append(0b1, 0, true);
    append(0b0, 20);
    t.sink.consume_all();
    t.sink.reset(0, 2e-6, 100);
    EXPECT_FALSE(t.sink.is_triggered());
    EXPECT_EQ(t.sink.get_consumed_samples(), 0);
    // reset has already emptied the store here, before the second capture delivers a record.
    EXPECT_EQ(t.channel(0).end, 0);
    append(0b0, 0, true);
    append(0b1, 7);
    t.sink.consume_all();
    EXPECT_EQ(t.channel(0).changes, (timeline{{0, 0}, {7, 1}}));
    EXPECT_EQ(t.holder.manager.get_sampling_period(), 2e-6);
}

TEST_F(SingleGroupTest, BadArguments)
{
    auto r = record<rm5_record>(0, 0);
    EXPECT_THROW(t.sink.append(r, 1), std::out_of_range);
    EXPECT_THROW(t.sink.get_consumed_samples(1), std::out_of_range);
    // EXPECT_THROW would check only the type, and the message matters here too.
    try {
        t.sink.reset(0, 0.0, 100);
        FAIL() << "a period of 0 was taken";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "invalid sampling period");
    }
}

TEST_F(SingleGroupTest, StaleGroupsAreFlushed)
{
    t.sink.reset(0, 1e-6, 1000);
    append(0b0, 0, true);
    append(0b1, 10);
    t.sink.consume_all(); // restarts the group's age

    append(0b0, 10);
    // The age limit of a minute keeps this step steady on a slow machine. The record for sample 20
    // is still waiting in the chunk, so the channel ends at 10 below.
    t.sink.consume_stale_groups(60000); // fresh: stays in the chunk
    // Waits for any conversion (none was started) and cuts at what was converted.
    t.sink.resize_trs_to_consumed();
    EXPECT_EQ(t.channel(0).end, 10);

    // At least 20 ms old now, however fast the machine is.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The group is now older than 10 ms, so its waiting record is converted and the end moves to
    // 20.
    t.sink.consume_stale_groups(10);
    t.sink.resize_trs_to_consumed();
    EXPECT_EQ(t.channel(0).end, 20);
}

class TwoGroupsTest : public ::testing::Test
{
protected:
    sink_under_test<vt7g_record> t{36};

    // A group with history blocks at its trigger record until every group has
    // reported, so each group gets a thread of its own.
    void feed(const std::vector<std::vector<vt7g_record>>& streams)
    {
        std::vector<std::thread> feeders;
        for (std::size_t g = 0; g < streams.size(); ++g) {
            // Each thread owns a copy of its records, and the lambda is mutable because append
            // takes them by non-const reference.
            feeders.emplace_back([this, g, records = streams[g]]() mutable {
                for (vt7g_record& r : records)
                    t.sink.append(r, static_cast<std::uint8_t>(g));
            });
        }
        for (std::thread& feeder : feeders)
            feeder.join();
    }
};

TEST_F(TwoGroupsTest, GroupsAlignOnTheShorterHistory)
{
    // 150 samples are more than either group has, so no history is cut before the alignment. The
    // limit of 10 counts from the trigger at 100, which is why the records at 105 are still taken.
    t.sink.reset(150, 1e-6, 10);
    const std::vector<vt7g_record> group0 = {record<vt7g_record>(0b1, 0), record<vt7g_record>(0b0, 50),
                                             record<vt7g_record>(0b1, 50), record<vt7g_record>(0b0, 5, true)};
    // Leaving out the first delay, this history spans 4 * 30 = 120 samples against 50 + 50 = 100
    // in group 0, so 20 must go.
    const std::vector<vt7g_record> group1 = {
        record<vt7g_record>(0b01, 10), record<vt7g_record>(0b10, 30), record<vt7g_record>(0b11, 30),
        record<vt7g_record>(0b00, 30), record<vt7g_record>(0b01, 30), record<vt7g_record>(0b00, 5, true)};
    feed({group0, group1});
    EXPECT_TRUE(t.sink.is_triggered());
    t.sink.consume_all();

    EXPECT_EQ(t.log.triggers(), (std::vector<qint64>{100}));
    EXPECT_EQ(t.log.lines().back(), "nearest trigger marker calculated as: 100");
    // Group 0 (channels 18-35) keeps its whole history of 100 samples.
    EXPECT_EQ(t.channel(18).changes, (timeline{{0, 1}, {50, 0}, {100, 1}, {105, 0}}));
    // Group 1 (channels 0-17) drops 20 samples: it starts with the levels of
    // its first record, the second one moved to sample 10.
    EXPECT_EQ(t.channel(0).changes, (timeline{{0, 1}, {10, 0}, {40, 1}, {70, 0}, {100, 1}, {105, 0}}));
    EXPECT_EQ(t.channel(1).changes, (timeline{{0, 0}, {10, 1}, {70, 0}}));
    for (int ch : {0, 1, 17, 18, 35})
        EXPECT_EQ(t.channel(ch).end, 105) << ch;
}

TEST_F(TwoGroupsTest, TriggeredOnlyOnceEveryGroupHasItsTriggerRecord)
{
    // With no history a group does not wait at its trigger record, so one thread can feed both
    // groups in turn.
    t.sink.reset(0, 1e-6, 100);
    EXPECT_FALSE(t.sink.is_triggered());
    auto first = record<vt7g_record>(0, 0, true);
    t.sink.append(first, 0);
    EXPECT_FALSE(t.sink.is_triggered());
    auto second = record<vt7g_record>(0, 0, true);
    t.sink.append(second, 1);
    EXPECT_TRUE(t.sink.is_triggered());

    auto a = record<vt7g_record>(1, 30);
    t.sink.append(a, 0);
    auto b = record<vt7g_record>(1, 20);
    t.sink.append(b, 1);
    EXPECT_EQ(t.sink.get_consumed_samples(0), 30);
    EXPECT_EQ(t.sink.get_consumed_samples(1), 20);
    // Without a group number the count is that of the group furthest behind, the smaller of 30 and
    // 20. Beyond that sample not all channels have data, so the store is cut to 20 below.
    EXPECT_EQ(t.sink.get_consumed_samples(), 20);

    t.sink.consume_all();
    t.sink.resize_trs_to_consumed();
    EXPECT_EQ(t.holder.manager.get_max_samples_count(), 20);
    EXPECT_EQ(t.holder.manager.get_available_samples(), 20);
}

TEST_F(TwoGroupsTest, WakeReleasesAGroupWaitingForTheOthers)
{
    t.sink.reset(100, 1e-6, 100);
    std::thread feeder([this] {
        auto history = record<vt7g_record>(1, 10);
        t.sink.append(history, 0);
        auto trigger = record<vt7g_record>(0, 10, true);
        t.sink.append(trigger, 0); // waits for group 1, which never comes
    });
    // Gives the feeder time to reach its wait. Without the wake that follows, the join would not
    // return, as group 1 gets no record at all.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    t.sink.wake_consumer();
    feeder.join();
    EXPECT_FALSE(t.sink.is_triggered());
    EXPECT_TRUE(t.log.triggers().empty());
}

// A group whose very first record is the trigger has no history; the other
// groups then align on a span of 0 instead of stopping the program.
TEST_F(TwoGroupsTest, ATriggerWithoutHistoryInOneGroupAlignsEveryGroupOnZero)
{
    t.sink.reset(100, 1e-6, 100);
    // Group 0 has history and may have to wait for group 1, which this thread feeds, so it cannot
    // share the thread.
    std::thread feeder([this] {
        for (auto r :
             {record<vt7g_record>(1, 0), record<vt7g_record>(0, 10), record<vt7g_record>(1, 10, true)})
            t.sink.append(r, 0);
    });
    auto trigger = record<vt7g_record>(1, 0, true);
    t.sink.append(trigger, 1);
    feeder.join();
    t.sink.consume_all();
    EXPECT_EQ(t.log.triggers(), (std::vector<qint64>{0}));
    // Of group 0's history only the newest record is left, level 0 at sample 0, and its trigger
    // record lands at 10. The older record with level 1 is gone.
    EXPECT_EQ(t.channel(18).changes, (timeline{{0, 0}, {10, 1}}));
    EXPECT_EQ(t.channel(0).changes, (timeline{{0, 1}}));
}

} // namespace

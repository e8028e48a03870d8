/*
 * Exercises a manager of three channels: its counts, index checks, readers, change reports, stream
 * format and resizing. Most tests write straight into the channel stores and leave it to the
 * manager's watcher to notice. The watcher turns changes into reports, a report moves the
 * generation on, and threads in the wait calls return on it. wait_until_watched lets the watcher
 * catch up, so tests that expect silence after writing call it first. As a waiting thread may
 * start late, tests either repeat the change until it returns or note the generation beforehand.
 */
#include "features/trs/manager.h"
#include "vel_cpp/utils/undo_redo.h"

#include "trs_test_util.h"
#include "vel_cpp/utils/vel_elapsed_timer.h"
#include "vel_cpp/utils/vel_semaphore.h"

#include "common/wait_until.h"

#include <QByteArray>
#include <QDataStream>

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <stdexcept>
#include <thread>

namespace {

// Gives each test its own manager with three empty channels. The semaphore is declared before the
// manager that gets its address, so it is built first and destroyed last; keep that order.
class TrsManager : public ::testing::Test
{
protected:
    vel::semaphore data_ready{1, 0};
    trs::manager transitions{3, &data_ready};

    // Hands out the store itself, so a write through it goes past the manager's own methods and
    // the manager has to notice the change.
    trs::store& channel(std::uint64_t index) { return *transitions.get_channel_store(index).transitions; }
};

QByteArray saved(const trs::manager& transitions)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << transitions;
    return bytes;
}

// The false makes ms the limit; tests that wait without a limit pass {0, true} instead.
constexpr vel::timeout wait_ms(std::uint32_t ms)
{
    return vel::timeout{ms, false};
}

} // namespace

TEST_F(TrsManager, ClearEveryChannelCountsOneReset)
{
    channel(0).add(100, 1);
    channel(2).add(50, 0);
    transitions.clear(trs::manager::all_channels);
    EXPECT_EQ(transitions.get_reset_count(), 1u);
    for (std::uint64_t i = 0; i < 3; ++i)
        EXPECT_TRUE(channel(i).is_empty());

    channel(1).add(10, 1);
    transitions.clear(1);
    EXPECT_TRUE(channel(1).is_empty());
    EXPECT_EQ(transitions.get_reset_count(), 2u);

    EXPECT_THROW(transitions.clear(3), std::out_of_range);
    // The refused clear still moves the count from 2 to 3, so a higher count does not prove that a
    // channel was emptied.
    EXPECT_EQ(transitions.get_reset_count(), 3u);
}

TEST_F(TrsManager, ResetRefusesAZeroPeriod)
{
    transitions.reset(1e-6, trs::manager::all_channels);
    EXPECT_DOUBLE_EQ(transitions.get_sampling_period(), 1e-6);
    try {
        transitions.reset(0.0, trs::manager::all_channels);
        FAIL() << "a zero period was taken";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "invalid sampling period");
    }
    EXPECT_DOUBLE_EQ(transitions.get_sampling_period(), 1e-6);
    // The refused reset is not counted and keeps the old period, unlike a clear with a bad index,
    // which does count.
    EXPECT_EQ(transitions.get_reset_count(), 1u);
}

TEST_F(TrsManager, AvailableSamplesAreWhatEveryChannelCovers)
{
    EXPECT_EQ(transitions.get_available_samples(), 0);
    channel(0).add(1000, 1);
    channel(1).set_end(400, 0);
    // Available samples are the smallest end among the channels: ends of 1000, 400 and 0 give 0,
    // as channel 2 has nothing yet. The maximum is the largest end, 1000. Once channel 2 reaches
    // 700, channel 1 is the shortest and gives 400.
    EXPECT_EQ(transitions.get_available_samples(), 0);
    EXPECT_EQ(transitions.get_max_samples_count(), 1000);
    channel(2).set_end(700, 1);
    EXPECT_EQ(transitions.get_available_samples(), 400);
}

TEST_F(TrsManager, ChannelAccessChecksTheIndex)
{
    EXPECT_EQ(transitions.channels_count(), 3u);
    EXPECT_THROW(transitions.get_iterator(3), std::out_of_range);
    EXPECT_THROW(transitions.get_channel_store(3), std::out_of_range);
    EXPECT_THROW(transitions.is_rescaled(3), std::out_of_range);
    // One bad index in the list is enough to refuse the whole bus.
    EXPECT_THROW(transitions.get_bus_iterator({0, 7}), std::out_of_range);
    EXPECT_EQ(transitions.get_channel_stores().size(), 3u);
    EXPECT_EQ(transitions.get_iterators().size(), 3u);
    EXPECT_EQ(transitions.get_bit_samplers().size(), 3u);
    // An empty list stands for all the channels, not for a bus without any.
    EXPECT_EQ(transitions.get_bus_iterator({}).channels_count(), 3u);
    EXPECT_EQ(transitions.get_bus_iterator({2, 0}).channels_count(), 2u);

    transitions.set_rescaled(1, true);
    EXPECT_TRUE(transitions.is_rescaled(1));
    EXPECT_TRUE(channel(1).is_rescaled());
}

TEST_F(TrsManager, HandsOutReadersOverTheChannels)
{
    channel(1).add(10, 1);
    channel(1).add(20, 0);
    trs::iterator cursor = transitions.get_iterator(1);
    cursor.reset(0, 10.0, 0);
    EXPECT_EQ(cursor.next().sample, 0);
    EXPECT_EQ(cursor.next().sample, 10);

    trs::bit_sampler sampler = transitions.get_bit_sampler(1);
    // Reads at 15 and 25: level 1 holds from 10 until 20, then 0.
    sampler.init(15, 10);
    EXPECT_EQ(sampler.next(), 1);
    EXPECT_EQ(sampler.next(), 0);

    for (std::uint64_t i = 1; i <= 20; ++i)
        channel(0).add(i * 8, static_cast<int>(i & 1));
    // The period has to be set before the estimator is asked for, as it turns widths into time: 8
    // samples of 1 us give 1 / 8e-6 = 125000.
    transitions.set_sampling_period(1e-6);
    EXPECT_EQ(transitions.get_baudrate_estimator(0).get_baudrate(), 125000u);
}

TEST_F(TrsManager, WaiterTimesOutWithoutNewData)
{
    vel::elapsed_timer timer;
    // Nothing is written here, so the limit is the only way out, and false is how a timeout
    // differs from a report.
    EXPECT_FALSE(transitions.wait_for_new_transitions(wait_ms(300)));
    // It waited for its whole limit.
    EXPECT_GE(timer.elapsed_ms(), 300);
}

TEST_F(TrsManager, WaiterWakesAfterAChannelGrows)
{
    auto waiter = std::async(std::launch::async, [this] {
        return transitions.wait_for_new_transitions(wait_ms(test_wait::generous_ms));
    });
    // Growing until the waiter is woken: a change reported before it began
    // waiting is not for it.
    std::uint64_t sample = 500;
    ASSERT_TRUE(test_wait::until([&] {
        const std::uint64_t at = sample++;
        channel(2).add(at, static_cast<int>(at & 1));
        return waiter.wait_for(std::chrono::milliseconds(1)) == std::future_status::ready;
    }));
    EXPECT_TRUE(waiter.get());
    // New data also signals the semaphore given to the constructor, for a reader that waits on
    // that instead of on the manager.
    EXPECT_TRUE(data_ready.wait(wait_ms(test_wait::generous_ms)));
}

TEST_F(TrsManager, EveryWaitingReaderWakesOnceAndLateComersWaitForTheNextChange)
{
    auto wait = [&] { return transitions.wait_for_new_transitions(vel::timeout{0, true}); };
    auto first = std::async(std::launch::async, wait);
    auto second = std::async(std::launch::async, wait);
    std::uint64_t sample = 100;
    ASSERT_TRUE(test_wait::until([&] {
        const std::uint64_t at = sample++;
        channel(0).add(at, static_cast<int>(at & 1));
        // Both must be ready in the same poll. A future stays ready once it is, so the reader
        // woken first does not have to be caught again while transitions go on for the other.
        return first.wait_for(std::chrono::milliseconds(1)) == std::future_status::ready &&
               second.wait_for(std::chrono::milliseconds(1)) == std::future_status::ready;
    }));
    EXPECT_TRUE(first.get());
    EXPECT_TRUE(second.get());

    // Every change is reported now: a third reader times out...
    transitions.wait_until_watched();
    EXPECT_FALSE(transitions.wait_for_new_transitions(wait_ms(200)));
    // ...and a clear counts as a change even when no end moved.
    auto third = std::async(std::launch::async, [&] { return wait(); });
    ASSERT_TRUE(test_wait::until([&] {
        // Channel 1 is empty already, so its end stays at 0. The clear is repeated because one
        // reported before the thread waits is not kept for it.
        transitions.clear(1);
        return third.wait_for(std::chrono::milliseconds(1)) == std::future_status::ready;
    }));
    EXPECT_TRUE(third.get());
}

// The watcher reports what was written before the call, in one report or
// more, and nothing after it returns.
TEST_F(TrsManager, WaitUntilWatchedLeavesNothingToReport)
{
    for (std::uint64_t i = 1; i <= 50; ++i)
        channel(i % 3).add(i * 10, static_cast<int>(i & 1));
    transitions.wait_until_watched();
    EXPECT_FALSE(transitions.wait_for_new_transitions(wait_ms(300)));
    // Moves only the channel's end and adds no transition; nothing of that may be left to report
    // either.
    channel(0).set_end(100000, 0);
    transitions.wait_until_watched();
    EXPECT_FALSE(transitions.wait_for_new_transitions(wait_ms(300)));
}

// A reader that noted the generation hears of a report made while it was not
// waiting; one that notes it afterwards waits for the next report.
TEST_F(TrsManager, GenerationKeepsAReportForALaterWait)
{
    const std::uint64_t before = transitions.get_generation();
    channel(1).add(40, 1);
    transitions.wait_until_watched();
    EXPECT_NE(transitions.get_generation(), before);
    // A limit of 0 leaves no time for a new report, so true can only come from the generation
    // having moved since it was noted.
    EXPECT_TRUE(transitions.wait_for_new_transitions_since(before, wait_ms(0)));

    const std::uint64_t now = transitions.get_generation();
    EXPECT_FALSE(transitions.wait_for_new_transitions_since(now, wait_ms(200)));
    // The clear comes before the wait begins, and a plain wait could miss it. Passing the noted
    // generation makes the order harmless.
    transitions.clear(0);
    EXPECT_TRUE(transitions.wait_for_new_transitions_since(now, wait_ms(test_wait::generous_ms)));
    EXPECT_NE(transitions.get_generation(), now);
}

// A reader told to end (a stopped decoder, one being destroyed) stops waiting
// when woken, however long its limit; a reader whose condition still holds
// goes on waiting, and still hears of the next report.
TEST_F(TrsManager, WokenWaiterGivesUpOnlyWhenItsConditionSaysSo)
{
    // Noted before the threads start, so both compare with the same generation however late they
    // begin to wait.
    const std::uint64_t now = transitions.get_generation();
    std::atomic<bool> ending{false};
    auto told = std::async(std::launch::async, [&] {
        return transitions.wait_for_new_transitions_since(now, vel::timeout{0, true},
                                                          [&] { return ending.load(); });
    });
    auto other = std::async(std::launch::async, [&] {
        return transitions.wait_for_new_transitions_since(now, vel::timeout{0, true}, [] { return false; });
    });
    // The flag is still false here, so this wake must not end either wait.
    transitions.wake_waiters();
    // Set before the second wake, so that a woken reader finds it true. The thread may even start
    // after both wakes; it can then return only if the condition is also asked before sleeping.
    ending = true;
    transitions.wake_waiters();
    ASSERT_EQ(told.wait_for(std::chrono::milliseconds(test_wait::generous_ms)), std::future_status::ready);
    // Being told to end is not a report, so the answer is false although no limit ran out.
    EXPECT_FALSE(told.get());
    // A limit of 0 only polls: this reader must still be waiting after both wakes.
    EXPECT_EQ(other.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
    channel(0).add(10, 1);
    ASSERT_EQ(other.wait_for(std::chrono::milliseconds(test_wait::generous_ms)), std::future_status::ready);
    EXPECT_TRUE(other.get());
}

TEST_F(TrsManager, StreamRoundTripsIntoTheSameStores)
{
    channel(0).add(100, 1);
    channel(1).set_end(5000, 1);
    channel(2).add(123456, 0);
    // The reset removes the transition at 123456, so the one at 77 starts the channel afresh,
    // while channels 0 and 1 keep their content.
    transitions.reset(2e-8, 2); // clears channel 2 only
    channel(2).add(77, 1);
    const QByteArray bytes = saved(transitions);
    // The stream opens with its version number in one byte.
    EXPECT_EQ(bytes.at(0), 4);

    vel::semaphore other_ready(1, 0);
    trs::manager loaded(3, &other_ready);
    // Handles taken before the load stay valid: the stores are loaded in place.
    const trs::channel_store_t handle = loaded.get_channel_store(0);
    undo_redo history;
    vel::semaphore done(1, 0);
    // Made before the load and used after it, the slot keeps working only because the load fills
    // the existing stores instead of putting new ones in their place.
    const auto slot = loaded.make_editor_slot(0, &history, &done);
    QDataStream in(bytes);
    in >> loaded;
    EXPECT_EQ(loaded.get_channel_store(0).transitions, handle.transitions);
    EXPECT_EQ(loaded.get_channel_store(0).mutex, handle.mutex);
    EXPECT_DOUBLE_EQ(loaded.get_sampling_period(), 2e-8);
    for (std::uint64_t i = 0; i < 3; ++i) {
        EXPECT_EQ(trs_test::slices(*loaded.get_channel_store(i).transitions), trs_test::slices(channel(i)));
        EXPECT_EQ(loaded.get_channel_store(i).transitions->get_last_sample(), channel(i).get_last_sample());
    }
    EXPECT_EQ(saved(loaded), bytes);

    slot->set_level(trs::editor::ovtrs{10, 0}, 5);
    slot->apply();
    // The edit made through the old slot reaches the store behind the old handle, and applying it
    // marks that store as rescaled.
    EXPECT_TRUE(handle.transitions->is_rescaled());
}

TEST_F(TrsManager, VersionThreeStreamKeepsThePeriod)
{
    channel(1).add(42, 1);
    QByteArray bytes = saved(transitions);
    // The period is the last 8 bytes of the stream, so cutting them and changing the first byte
    // gives a version 3 stream.
    bytes.chop(8); // no sampling period in version 3
    bytes[0] = 3;

    vel::semaphore other_ready(1, 0);
    trs::manager loaded(3, &other_ready);
    // Set before the load, to show that a stream without a period leaves the present one alone.
    loaded.set_sampling_period(1e-3);
    QDataStream in(bytes);
    loaded.load(in);
    EXPECT_DOUBLE_EQ(loaded.get_sampling_period(), 1e-3);
    EXPECT_EQ(loaded.get_channel_store(1).transitions->get_last_sample(), 42);
}

TEST_F(TrsManager, LoadRefusesOtherChannelCountsAndBadBlocksWithoutChangingAnything)
{
    vel::semaphore other_ready(1, 0);
    trs::manager four(4, &other_ready);
    four.get_channel_store(3).transitions->add(9, 1);
    const QByteArray four_channels = saved(four);

    channel(0).add(100, 1);
    transitions.set_sampling_period(1e-6);
    const QByteArray before = saved(transitions);

    QByteArray wrong_version = before;
    wrong_version[0] = 5;
    QByteArray truncated = before;
    // The cut takes the 8 bytes of the period and 12 more, so it reaches into the store data.
    truncated.chop(20);
    QByteArray bad_store = saved(transitions);
    // The offset skips the version byte and the 8-byte channel count.
    bad_store[1 + 8] = 3; // the first store block's version

    const std::pair<QByteArray, std::string> cases[] = {
        {four_channels, "transitions stream holds 4 channels, expected 3"},
        {wrong_version, "invalid stream"},
        {truncated, "invalid stream"},
        {bad_store, "invalid stream"},
    };
    for (const auto& [bytes, message] : cases) {
        SCOPED_TRACE(message);
        QDataStream in(bytes);
        try {
            transitions.load(in);
            ADD_FAILURE() << "loaded";
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(error.what(), message);
        }
        // Compared after each refusal, so the next case starts from the same state; the bytes
        // cover the period and all three channels.
        EXPECT_EQ(saved(transitions), before);
    }
}

TEST_F(TrsManager, ResizeTrimsEveryChannelToTheCount)
{
    trs_test::fill(channel(0), {{100, 1}, {900, 0}});
    channel(0).set_end(1000, 0);
    channel(1).set_end(1200, 1);
    channel(2).add(300, 1);
    // Channels 0 and 1 are cut back from 1000 and 1200, but channel 2 ended at 300 and is extended
    // to 500, so all three end together. The true marks each of them as rescaled.
    transitions.resize(500, true);
    for (std::uint64_t i = 0; i < 3; ++i) {
        EXPECT_EQ(channel(i).get_last_sample(), 500) << i;
        EXPECT_TRUE(channel(i).is_rescaled());
    }
    EXPECT_EQ(transitions.get_available_samples(), 500);
}

// Conversions run on the groups' pools; these tests make sure their results
// and their failures reach the capture's owner at the right moment.

#include "hw/zelvaro_capture/zelvaro_capture.h"

#include "capture_test_util.h"
#include "features/trs/store.h"
#include "injected_allocation_failure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include <thread>

namespace {

using namespace capture_test;

constexpr std::uint8_t channels = 18;
// Stores take chunk memory in slabs of one chunk or more: the sizes a growing
// store asks the allocator for.
constexpr std::size_t store_growth_min = sizeof(trs::chunk);
constexpr std::size_t store_growth_max = trs::chunk_slabs::most_chunks_per_slab * sizeof(trs::chunk);
constexpr std::uint64_t all_high = (1u << channels) - 1;

class ConsumeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        sink = std::make_unique<hw::zelvaro_capture<vt7g_record>>(channels, holder.manager, 1000,
                                                                  log.add_trig_fn(), log.log_fn());
        sink->reset(0, 1e-6, 1'000'000'000);
        auto trigger = record<vt7g_record>(0, 0, true);
        sink->append(trigger, 0);
    }

    // Every channel changes on every record: the slowest conversion there is.
    void append_busy_records(int count)
    {
        for (int i = 0; i < count; ++i) {
            auto r = record<vt7g_record>(word ^= all_high, 1);
            sink->append(r, 0);
        }
    }

    void expect_every_channel_ends_at(std::int64_t sample)
    {
        for (std::uint64_t ch = 0; ch < channels; ++ch)
            EXPECT_EQ(holder.manager.get_channel_store(ch).transitions->get_last_sample(), sample) << ch;
    }

    // An error is raised once: the next capture runs normally on every
    // channel, `looked_at` read whole.
    void expect_the_next_capture_whole(std::uint64_t looked_at)
    {
        sink->reset(0, 1e-6, 1'000'000);
        auto trigger = record<vt7g_record>(0, 0, true);
        sink->append(trigger, 0);
        word = 0;
        append_busy_records(2'000);
        sink->consume_all();
        expect_every_channel_ends_at(2'000);
        EXPECT_EQ(read_channel(holder.manager, looked_at).changes.size(), 2'001u);
    }

    store_holder holder{channels};
    callback_log log;
    std::unique_ptr<hw::zelvaro_capture<vt7g_record>> sink;
    std::uint64_t word = 0;
};

// The families trim the store right after consume_all: the last chunk must
// be in the store by then, not still being written.
TEST_F(ConsumeTest, ConsumeAllReturnsOnceEveryChunkIsInTheStore)
{
    append_busy_records(29'998);
    sink->consume_all();
    expect_every_channel_ends_at(29'998);
    EXPECT_EQ(read_channel(holder.manager, 5).changes.size(), 29'999u);

    sink->resize_trs_to_consumed();
    expect_every_channel_ends_at(29'998);
}

// A conversion left over from the previous capture must not write into the
// freshly cleared store.
TEST_F(ConsumeTest, ResetWaitsForTheConversionStillRunning)
{
    // The conversion stalls on the store's first new chunk memory.
    injected_allocation_failure stall(store_growth_min, store_growth_max,
                                      injected_allocation_failure::where::other_threads,
                                      std::chrono::milliseconds(50));
    append_busy_records(9'999); // fills the chunk: its conversion starts
    sink->reset(0, 1e-6, 1000);
    // Destroying the sink waits for every conversion: a late writer has written by then.
    sink.reset();
    for (std::uint64_t ch = 0; ch < channels; ++ch) {
        EXPECT_TRUE(holder.manager.get_channel_store(ch).transitions->is_empty()) << ch;
        EXPECT_EQ(holder.manager.get_channel_store(ch).transitions->get_last_sample(), 0) << ch;
    }
}

TEST_F(ConsumeTest, DestroyingTheSinkWaitsForItsConversions)
{
    append_busy_records(9'999);
    sink.reset();
    expect_every_channel_ends_at(9'999);
}

// A store that cannot grow loses transitions: the capture must fail, not
// pass for complete.
TEST_F(ConsumeTest, AConversionErrorIsRaisedToTheOwner)
{
    append_busy_records(2'000); // well past one 500-byte chunk per channel
    {
        injected_allocation_failure failure(store_growth_min, store_growth_max,
                                            injected_allocation_failure::where::other_threads);
        EXPECT_THROW(sink->consume_all(), std::bad_alloc);
        EXPECT_GT(injected_allocation_failure::failures(), 0u);
    }
    expect_the_next_capture_whole(0);
}

// What reached the stores before memory ran out stays readable: whole
// transitions, each at its sample. The first change comes 64 samples in, so
// every later one takes two slices and one of them straddles the end of the
// first chunk, where the new chunk cannot be had.
TEST_F(ConsumeTest, AStoreThatCannotGrowKeepsWholeTransitions)
{
    auto late = record<vt7g_record>(word ^= all_high, 64);
    sink->append(late, 0);
    append_busy_records(1'999);
    {
        injected_allocation_failure failure(store_growth_min, store_growth_max,
                                            injected_allocation_failure::where::other_threads);
        EXPECT_THROW(sink->consume_all(), std::bad_alloc);
    }
    // The conversion stopped at the first store that could not grow; the
    // channels after it may have received nothing yet.
    std::size_t longest = 0;
    for (std::uint64_t ch = 0; ch < channels; ++ch) {
        const auto changes = read_channel(holder.manager, ch).changes;
        ASSERT_LT(changes.size(), 2'001u) << ch;
        longest = std::max(longest, changes.size());
        if (!changes.empty()) {
            EXPECT_EQ(changes[0], (std::pair<std::int64_t, int>(0, 0))) << ch;
        }
        for (std::size_t i = 1; i < changes.size(); ++i)
            ASSERT_EQ(changes[i], (std::pair<std::int64_t, int>(std::int64_t(63 + i), int(i & 1)))) << ch;
    }
    EXPECT_GT(longest, 100u);
}

// A chunk whose stores could not grow loses transitions and says so; the
// chunks after it still land at their own samples, after what the stores
// already hold.
TEST_F(ConsumeTest, ChunksAfterAFailedOneKeepTheirSamples)
{
    append_busy_records(9'999); // samples 0 to 9'999
    sink->consume_all();
    {
        injected_allocation_failure failure(store_growth_min, store_growth_max,
                                            injected_allocation_failure::where::other_threads);
        append_busy_records(10'000); // samples 10'000 to 19'999, lost part-way
        EXPECT_THROW(sink->consume_all(), std::bad_alloc);
    }
    append_busy_records(10'000); // samples 20'000 to 29'999
    sink->consume_all();
    for (std::uint64_t ch = 0; ch < channels; ++ch) {
        const auto changes = read_channel(holder.manager, ch).changes;
        const auto going_back = std::adjacent_find(
            changes.begin(), changes.end(), [](const auto& a, const auto& b) { return b.first <= a.first; });
        ASSERT_TRUE(going_back == changes.end())
            << "channel " << ch << " goes back after " << going_back->first;
        const auto last_chunk = std::find_if(changes.begin(), changes.end(),
                                             [](const auto& change) { return change.first >= 20'000; });
        ASSERT_EQ(changes.end() - last_chunk, 10'000) << "channel " << ch;
        for (std::int64_t i = 0; i < 10'000; ++i)
            ASSERT_EQ(last_chunk[i], (std::pair<std::int64_t, int>(20'000 + i, int(i & 1))))
                << "channel " << ch;
    }
    expect_every_channel_ends_at(29'999);
}

// Another writer of a channel (a signal builder) ran ahead of the capture:
// the capture's next changes of that channel lie before the store's newest
// chunk, where they cannot be coded. The capture fails with that refusal
// instead of stopping the program; the channel keeps what it held, and the
// other channels take the capture's changes whole.
TEST_F(ConsumeTest, AChannelWrittenAheadRefusesTheCaptureAndTheOthersStayWhole)
{
    append_busy_records(999);
    sink->consume_all();
    const std::uint64_t overtaken = 3;
    trs::store& ahead = *holder.manager.get_channel_store(overtaken).transitions;
    // Enough changes far ahead that a chunk of their own opens there.
    for (std::int64_t i = 0; i < 2 * std::int64_t{trs::chunk_bytes}; ++i)
        ahead.add(static_cast<std::uint64_t>(1'000'000 + 100 * i), static_cast<int>(i & 1));
    const auto newest_chunk_start = [&ahead] {
        std::uint32_t index = 0;
        try {
            for (;; ++index)
                ahead.get_chunk_start(index + 1);
        } catch (const std::out_of_range&) {
        }
        return ahead.get_chunk_start(index);
    };
    ASSERT_GT(newest_chunk_start(), 1'000'000u);
    const channel_timeline held = read_channel(holder.manager, overtaken);

    append_busy_records(2'000);
    EXPECT_THROW(sink->consume_all(), std::invalid_argument);
    EXPECT_EQ(read_channel(holder.manager, overtaken), held);
    for (std::uint64_t ch = 0; ch < channels; ++ch) {
        if (ch == overtaken)
            continue;
        const channel_timeline whole = read_channel(holder.manager, ch);
        EXPECT_EQ(whole.changes.size(), 3'000u) << ch;
        EXPECT_EQ(whole.end, 2'999) << ch;
    }

    expect_the_next_capture_whole(overtaken);
}

TEST_F(ConsumeTest, AnErrorOfAnEarlierChunkIsRaisedByTheNextConsume)
{
    {
        injected_allocation_failure failure(store_growth_min, store_growth_max,
                                            injected_allocation_failure::where::other_threads);
        append_busy_records(9'999); // the first chunk's conversion fails
        EXPECT_THROW(sink->consume_all(), std::bad_alloc);
    }
}

} // namespace

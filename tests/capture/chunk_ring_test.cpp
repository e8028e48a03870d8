// The ring that hands a capture group's chunks to its conversion threads:
// every thread converts every chunk, in order, and a slot is never filled
// again while a thread still needs what was prepared from it.

#include "hw/zelvaro_capture/chunk_ring.h"

#include "capture_test_util.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace {

using capture_test::rm5_record;
using ring_t = hw::chunk_ring<rm5_record>;

constexpr std::size_t slot_count = 4;
constexpr std::size_t chunk_records = 8;
constexpr std::size_t threads = 3;

// Record i of chunk n carries the word 100 * n + i, so that a chunk read
// from a slot filled again shows.
std::uint16_t word_of(std::size_t chunk, std::size_t i)
{
    return static_cast<std::uint16_t>(100 * chunk + i);
}

// Prepares each chunk by copying its words beside its slot, as the group
// marks a chunk; every thread notes the chunks it converts from them.
class ChunkRingTest : public ::testing::Test
{
protected:
    std::unique_ptr<ring_t> make_ring()
    {
        return std::make_unique<ring_t>(
            slot_count, chunk_records, threads,
            [this](std::size_t slot, const std::vector<rm5_record>& records) {
                std::vector<std::uint16_t> words;
                for (const rm5_record& r : records)
                    words.push_back(r.word);
                std::lock_guard<std::mutex> lock(mutex);
                prepared[slot] = words;
            },
            [this](std::size_t thread, std::size_t slot) { convert(thread, slot); });
    }

    void fill_and_hand_over(ring_t& ring, std::size_t chunk)
    {
        for (std::size_t i = 0; i < chunk_records; ++i)
            ring.fill_side().push_back(capture_test::record<rm5_record>(word_of(chunk, i), 1));
        ring.hand_over();
    }

    void convert(std::size_t thread, std::size_t slot)
    {
        std::unique_lock<std::mutex> lock(mutex);
        if (thread == lagging_thread && seen[thread].empty()) {
            // Holds its first chunk until another thread has converted
            // three: every slot is then taken.
            if (!changed.wait_for(lock, std::chrono::seconds(30), [this] { return seen[1].size() >= 3; }))
                throw std::runtime_error("the other threads never got ahead");
        }
        const std::vector<std::uint16_t>& words = prepared[slot];
        seen[thread].push_back(words.empty() ? -1 : words.front() / 100);
        for (std::size_t i = 0; i < words.size(); ++i) {
            if (words[i] != word_of(std::size_t(seen[thread].back()), i))
                seen[thread].back() = -2;
        }
        if (thread == failing_thread && seen[thread].size() == 2)
            throw std::runtime_error("store full");
        changed.notify_all();
    }

    std::vector<int> chunks_up_to(int count)
    {
        std::vector<int> chunks;
        for (int n = 0; n < count; ++n)
            chunks.push_back(n);
        return chunks;
    }

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::uint16_t> prepared[slot_count];
    std::vector<int> seen[threads];
    std::size_t lagging_thread = threads;
    std::size_t failing_thread = threads;
};

TEST_F(ChunkRingTest, EveryThreadConvertsEveryChunkInOrderWhileAnotherLags)
{
    lagging_thread = 2;
    auto ring = make_ring();
    for (std::size_t chunk = 0; chunk < 12; ++chunk)
        fill_and_hand_over(*ring, chunk);
    ring->wait_converted();
    std::lock_guard<std::mutex> lock(mutex);
    for (std::size_t thread = 0; thread < threads; ++thread)
        EXPECT_EQ(seen[thread], chunks_up_to(12)) << "thread " << thread;
}

TEST_F(ChunkRingTest, DestroyingTheRingConvertsWhatWasHandedOver)
{
    auto ring = make_ring();
    for (std::size_t chunk = 0; chunk < 3; ++chunk)
        fill_and_hand_over(*ring, chunk);
    ring.reset();
    for (std::size_t thread = 0; thread < threads; ++thread)
        EXPECT_EQ(seen[thread], chunks_up_to(3)) << "thread " << thread;
}

// A failed conversion is raised once, by the next hand-over or wait; the
// chunk still counts as converted and the ring goes on. An error the reset
// finds belongs to what was converted before: it is dropped.
TEST_F(ChunkRingTest, AnErrorIsRaisedOnceAndTheRingGoesOn)
{
    failing_thread = 1;
    auto ring = make_ring();
    fill_and_hand_over(*ring, 0);
    fill_and_hand_over(*ring, 1); // fails on thread 1
    EXPECT_THROW(ring->wait_converted(), std::runtime_error);
    ring->wait_converted();
    for (std::size_t chunk = 2; chunk < 8; ++chunk)
        fill_and_hand_over(*ring, chunk);
    ring->wait_converted();
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (std::size_t thread = 0; thread < threads; ++thread)
            EXPECT_EQ(seen[thread], chunks_up_to(8)) << "thread " << thread;
        seen[1].clear(); // fails again on its second chunk
    }
    fill_and_hand_over(*ring, 8);
    fill_and_hand_over(*ring, 9);
    ring->reset();
    ring->wait_converted();
}

} // namespace

/*
 * Pins down the small containers that carry data between producers and consumers: a ring that
 * overwrites its oldest items, a buffer with two sides that change roles, a packet queue with time
 * limits and a close, and a set that keeps the order of first occurrence. The time checks set
 * lower bounds alone, so a slow machine does not break them. The queue tests bring in further
 * threads, and their long limits are there to be cut short by a push or by close().
 */
#include "vel_cpp/utils/vel_blocking_queue.h"
#include "vel_cpp/utils/vel_capture_buffer.h"
#include "vel_cpp/utils/vel_cvbuffer.h"
#include "vel_cpp/utils/vel_elapsed_timer.h"
#include "vel_cpp/utils/vel_guarded_set.h"

#include "timeouts.h"

#include "common/wait_until.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>


// A ring made with 4 holds 3 items, one fewer than its number. Pushing 4 onto 1, 2, 3 drops the 1
// and leaves 2, 3, 4, and at(0) is the oldest item whatever slot it lies in.
TEST(CvBuffer, FullRingDropsTheOldest)
{
    vel::cvbuffer<int> ring(4);
    EXPECT_TRUE(ring.empty());
    for (int v : {1, 2, 3})
        ring.push(v);
    EXPECT_EQ(ring.size(), 3u);
    EXPECT_EQ(ring.at(0), 1);

    ring.push(4);
    EXPECT_EQ(ring.size(), 3u);
    EXPECT_EQ(ring.at(0), 2);
    EXPECT_EQ(ring.at(2), 4);

    // Keeps wrapping around: always the three newest, oldest first.
    for (int v = 5; v <= 11; ++v)
        ring.push(v);
    EXPECT_EQ(ring.size(), 3u);
    EXPECT_EQ(ring.at(0), 9);
    EXPECT_EQ(ring.at(1), 10);
    EXPECT_EQ(ring.at(2), 11);
}

// By the same rule a ring of one has room for 1 - 1 = 0 items, so each push is lost without an
// error.
TEST(CvBuffer, CapacityOneStaysEmpty)
{
    vel::cvbuffer<int> ring(1);
    for (int v = 0; v < 5; ++v)
        ring.push(v);
    EXPECT_TRUE(ring.empty());
    EXPECT_EQ(ring.size(), 0u);
}

TEST(CvBuffer, ClearEmptiesAndRestartsAtSlotZero)
{
    vel::cvbuffer<int> ring(3);
    for (int v : {1, 2, 3, 4})
        ring.push(v);
    ring.clear();
    EXPECT_EQ(ring.size(), 0u);
    ring.push(7);
    EXPECT_EQ(ring.size(), 1u);
    EXPECT_EQ(ring.at(0), 7);
}

// The failed assertion ends the process, so EXPECT_DEATH runs the statement in a child process and
// matches its error output. The pattern is a regular expression, hence the escaped parentheses.
TEST(CvBufferDeathTest, ReadingAtSizeIsABrokenInvariant)
{
    vel::cvbuffer<int> ring(4);
    ring.push(1);
    EXPECT_DEATH(ring.at(1), "Assertion failed: i < size\\(\\)");
}

TEST(CaptureBuffer, SwapHandsTheFilledSideToTheConsumer)
{
    vel::capture_buffer<std::uint32_t> buffer;
    ASSERT_NE(buffer.fill_side(), buffer.drain_side());
    buffer.fill_side()->assign({1, 2, 3});

    // Comparing addresses shows that swap() exchanges the roles of the two vectors and does not
    // copy their contents.
    std::vector<std::uint32_t>* filled = buffer.fill_side();
    buffer.swap();
    EXPECT_EQ(buffer.drain_side(), filled);
    EXPECT_EQ(*buffer.drain_side(), (std::vector<std::uint32_t>{1, 2, 3}));
    EXPECT_TRUE(buffer.fill_side()->empty());

    // reset() empties both sides but keeps the memory, so refilling up to the earlier size needs
    // no new allocation.
    const auto kept_capacity = buffer.drain_side()->capacity();
    buffer.reset();
    EXPECT_TRUE(buffer.fill_side()->empty());
    EXPECT_TRUE(buffer.drain_side()->empty());
    EXPECT_EQ(buffer.drain_side()->capacity(), kept_capacity);
}

TEST(BlockingQueue, FullQueueRefusesAPushAfterTheLimit)
{
    vel::blocking_queue queue(100);
    for (std::uint8_t i = 0; i < 100; ++i)
        ASSERT_TRUE(queue.push({i}, wait_ms(500)));

    vel::elapsed_timer timer;
    // 0xFF is not among the queued values 0 to 99, so the loop below would notice if the refused
    // packet had slipped in.
    EXPECT_FALSE(queue.push({0xFF}, wait_ms(50)));
    EXPECT_GE(timer.elapsed_ms(), 50);

    // Still exactly the 100 packets, oldest first.
    for (std::uint8_t i = 0; i < 100; ++i) {
        auto packet = queue.pop(wait_ms(0));
        ASSERT_TRUE(packet.has_value()) << int(i);
        EXPECT_EQ(*packet, std::vector<std::uint8_t>{i});
    }
    EXPECT_FALSE(queue.pop(wait_ms(0)).has_value());
}

TEST(BlockingQueue, EmptyQueuePopReturnsNothingAfterTheLimit)
{
    vel::blocking_queue queue;
    vel::elapsed_timer timer;
    EXPECT_FALSE(queue.pop(wait_ms(100)).has_value());
    EXPECT_GE(timer.elapsed_ms(), 100);
}

// With room for 4 packets and 500 to send, the producer has to wait for the consumer again and
// again. The number is split over two bytes because one would wrap at 256: 499 travels as 0xF3,
// 0x01 and is put together again as 243 + 256.
TEST(BlockingQueue, PacketsCrossThreadsInOrderThroughASmallQueue)
{
    vel::blocking_queue queue(4);
    constexpr int packet_count = 500;
    std::thread producer([&] {
        for (int i = 0; i < packet_count; ++i)
            ASSERT_TRUE(queue.push({static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i >> 8)},
                                   wait_ms(test_wait::generous_ms)));
    });
    for (int i = 0; i < packet_count; ++i) {
        auto packet = queue.pop(wait_ms(test_wait::generous_ms));
        ASSERT_TRUE(packet.has_value());
        ASSERT_EQ(packet->size(), 2u);
        EXPECT_EQ((*packet)[0] | ((*packet)[1] << 8), i);
    }
    producer.join();
}

// An owner that ends closes its queue: pops that would wait a day, whether
// already waiting or not yet, return nothing at once, and what was queued
// is dropped.
TEST(BlockingQueue, CloseEndsEveryPopAtOnceAndDropsWhatIsQueued)
{
    // 86,400,000 ms, which fits in 32 bits.
    constexpr std::uint32_t a_day_ms = 24u * 60u * 60u * 1000u;
    vel::blocking_queue queue;
    std::vector<std::future<bool>> pops;
    for (int i = 0; i < 2; ++i)
        pops.push_back(
            std::async(std::launch::async, [&] { return queue.pop(wait_ms(a_day_ms)).has_value(); }));
    queue.close();
    for (std::future<bool>& pop : pops)
        EXPECT_FALSE(pop.get());
    EXPECT_FALSE(queue.pop(wait_ms(a_day_ms)).has_value());

    vel::blocking_queue holding;
    ASSERT_TRUE(holding.push({1}, wait_ms(0)));
    holding.close();
    EXPECT_FALSE(holding.pop(wait_ms(a_day_ms)).has_value());
}

TEST(GuardedSet, KeepsEachValueOnceInFirstOccurrenceOrder)
{
    vel::guarded_set<std::string> set;
    EXPECT_TRUE(set.insert("a"));
    EXPECT_TRUE(set.insert("b"));
    EXPECT_FALSE(set.insert("a"));
    EXPECT_EQ(set.values(), (std::vector<std::string>{"a", "b"}));

    // assign() replaces the old content and drops later duplicates, so the second c disappears
    // here, and after the next call c is gone altogether.
    set.assign({"c", "a", "c", "b"});
    EXPECT_EQ(set.values(), (std::vector<std::string>{"c", "a", "b"}));
    set.assign({"a", "b", "a"});
    EXPECT_EQ(set.values(), (std::vector<std::string>{"a", "b"}));
}

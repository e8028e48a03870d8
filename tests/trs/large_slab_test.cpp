// A busy store's chunk memory comes in large slabs committed ahead. What the
// store holds must stay close to what it fills: small stores never get a
// large slab, and once a fill ends the room left beyond its chunks is at most
// a quarter of them (or under a page). Writing on after the room was given
// back, copying and loading must keep the content exact.

#include "features/trs/store.h"

#include "trs_test_util.h"

#include <QDataStream>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace {

constexpr std::uint64_t slab_test_chunk = sizeof(trs::chunk);
constexpr std::uint64_t slab_test_page = 4096;

std::vector<trs::transition> large_fill(std::size_t count, std::uint64_t seed, std::uint64_t from = 0)
{
    std::mt19937_64 rng(seed);
    std::vector<trs::transition> out;
    std::uint64_t sample = from;
    for (std::size_t i = 0; i < count; ++i) {
        sample += 1 + rng() % 300;
        out.push_back({sample, std::uint8_t(i & 1)});
    }
    return out;
}

std::uint64_t chunks_of(const trs::store& channel)
{
    return std::max<std::uint64_t>(1, (channel.size_bytes() + trs::chunk_bytes - 1) / trs::chunk_bytes);
}

// The memory a filled store may hold beyond its chunks.
std::uint64_t allowed_room(const trs::store& channel)
{
    return std::max(chunks_of(channel) * slab_test_chunk / 4, slab_test_page);
}

TEST(TrsLargeSlabs, WhatAStoreHoldsStaysCloseToWhatItFills)
{
    // A few chunks, just past the small slabs, and many large slabs.
    for (std::size_t count : {300u, 70'000u, 2'000'000u}) {
        SCOPED_TRACE(count);
        const auto transitions = large_fill(count, count);
        trs::store channel;
        channel.add_batch(transitions.data(), transitions.size());
        const std::uint64_t filled = chunks_of(channel) * slab_test_chunk;
        if (filled < 128 * 1024) {
            // Small slabs only, each at most as large as the chunks before.
            EXPECT_LE(channel.held_bytes(), 2 * filled);
        }
        channel.drop_spare_memory();
        EXPECT_GE(channel.held_bytes(), filled);
        EXPECT_LE(channel.held_bytes(), filled + allowed_room(channel));
    }
}

TEST(TrsLargeSlabs, WritingOnBeyondTheRoomKeptGivesTheSameContent)
{
    // The first part ends just past the small slabs, so that most of its
    // large slab is given back; the second needs several large slabs more.
    const auto first = large_fill(70'000, 5);
    const auto second = large_fill(900'000, 6, first.back().sample);
    trs::store whole;
    whole.add_batch(first.data(), first.size());
    whole.add_batch(second.data(), second.size());

    trs::store trimmed;
    trimmed.add_batch(first.data(), first.size());
    trimmed.drop_spare_memory();
    ASSERT_LE(trimmed.held_bytes(), chunks_of(trimmed) * slab_test_chunk + allowed_room(trimmed));
    trimmed.add_batch(second.data(), second.size());
    EXPECT_EQ(trs_test::slices(trimmed), trs_test::slices(whole));
    EXPECT_EQ(trimmed.get_last_sample(), whole.get_last_sample());

    // A refill that goes beyond what the first fill left.
    trimmed.clear_for_refill();
    trimmed.add_batch(first.data(), first.size());
    trimmed.add_batch(second.data(), second.size());
    const auto more = large_fill(300'000, 7, second.back().sample);
    trimmed.add_batch(more.data(), more.size());
    whole.add_batch(more.data(), more.size());
    EXPECT_EQ(trs_test::slices(trimmed), trs_test::slices(whole));
    trimmed.drop_spare_memory();
    EXPECT_EQ(trimmed.spare_bytes(), 0u);
    EXPECT_EQ(trs_test::slices(trimmed), trs_test::slices(whole));
}

TEST(TrsLargeSlabs, CopiesAndLoadedStoresHoldOnlyTheirChunks)
{
    const auto transitions = large_fill(70'000, 8);
    trs::store source;
    source.add_batch(transitions.data(), transitions.size());
    const std::uint64_t filled = chunks_of(source) * slab_test_chunk;

    trs::store copy(source);
    trs::store loaded;
    const QByteArray bytes = trs_test::saved(source);
    QDataStream in(bytes);
    loaded.load(in);
    for (const trs::store* each : {&copy, &loaded}) {
        EXPECT_EQ(trs_test::slices(*each), trs_test::slices(source));
        EXPECT_LE(each->held_bytes(), filled + allowed_room(source));
    }
    // Both still take transitions after their exact-size memory.
    const auto more = large_fill(100'000, 9, transitions.back().sample);
    source.add_batch(more.data(), more.size());
    copy.add_batch(more.data(), more.size());
    EXPECT_EQ(trs_test::slices(copy), trs_test::slices(source));
}

} // namespace

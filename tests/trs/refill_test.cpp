// A store cleared for refilling keeps its chunk memory and fills it again
// first: the same content as after a plain clear, without asking the
// allocator for the memory again.

#include "features/trs/manager.h"
#include "features/trs/store.h"

#include "allocation_meter.h"
#include "trs_test_util.h"
#include "vel_cpp/utils/vel_semaphore.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// Busy transitions, many chunks' worth.
std::vector<trs::transition> busy(std::size_t count, std::uint64_t seed)
{
    std::mt19937_64 rng(seed);
    std::vector<trs::transition> out;
    std::uint64_t sample = 0;
    for (std::size_t i = 0; i < count; ++i) {
        sample += 1 + rng() % 300;
        out.push_back({sample, std::uint8_t(i & 1)});
    }
    return out;
}

TEST(TrsRefill, ARefilledStoreHoldsWhatAFreshOneHoldsWithoutNewMemory)
{
    const auto first = busy(200'000, 1);
    // Smaller, equal and larger than the first fill.
    for (std::size_t count : {50'000u, 200'000u, 300'000u}) {
        SCOPED_TRACE(count);
        const auto second = busy(count, 2);
        trs::store fresh;
        fresh.add_batch(second.data(), second.size());

        trs::store refilled;
        refilled.add_batch(first.data(), first.size());
        const std::uint64_t first_bytes = refilled.size_bytes();
        refilled.clear_for_refill();
        EXPECT_TRUE(refilled.is_empty());
        EXPECT_EQ(refilled.size_bytes(), 0u);
        EXPECT_GE(refilled.spare_bytes(), first_bytes);

        std::size_t allocated = 0;
        {
            allocation_meter meter;
            refilled.add_batch(second.data(), second.size());
            allocated = meter.bytes();
        }
        EXPECT_EQ(trs_test::slices(refilled), trs_test::slices(fresh));
        EXPECT_EQ(refilled.get_last_sample(), fresh.get_last_sample());
        if (count <= first.size()) {
            // The chunks come from the spares and the chunk list keeps its
            // room: what is asked for is less than that list would take.
            const std::size_t chunks = (refilled.size_bytes() + trs::chunk_bytes - 1) / trs::chunk_bytes;
            EXPECT_LT(allocated, chunks * sizeof(trs::chunk*));
        } else {
            EXPECT_EQ(refilled.spare_bytes(), 0u);
        }
        refilled.drop_spare_memory();
        EXPECT_EQ(refilled.spare_bytes(), 0u);
        EXPECT_EQ(trs_test::slices(refilled), trs_test::slices(fresh));
    }
}

TEST(TrsRefill, APlainClearAndTheManagerFreeTheSpares)
{
    const auto transitions = busy(100'000, 3);
    trs::store channel;
    channel.add_batch(transitions.data(), transitions.size());
    channel.clear_for_refill();
    channel.add_batch(transitions.data(), 10);
    ASSERT_GT(channel.spare_bytes(), 0u);
    channel.clear();
    EXPECT_EQ(channel.spare_bytes(), 0u);

    vel::semaphore data_ready(1, 0);
    trs::manager manager(1, &data_ready);
    manager.get_channel_store(0).transitions->add_batch(transitions.data(), transitions.size());
    manager.reset_for_refill(1e-6);
    EXPECT_GT(manager.get_channel_store(0).transitions->spare_bytes(), 0u);
    manager.drop_spare_memory();
    EXPECT_EQ(manager.get_channel_store(0).transitions->spare_bytes(), 0u);
    EXPECT_THROW(manager.reset_for_refill(0.0), std::runtime_error);
}

} // namespace

#include "features/trs/iterator.h"
#include "features/trs/iterator_batch.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>

using trs::tr;

namespace {

// Transitions with gaps of 1 to about a million samples: they take one to
// four slices each and many of them straddle a chunk's end.
std::int64_t fill_varied(trs::store& channel, int count)
{
    std::mt19937 random(7);
    std::uint64_t sample = 0;
    channel.set_end(0, 0);
    for (int k = 0; k < count; ++k) {
        sample += 1 + random() % (std::uint64_t{1} << (random() % 21));
        channel.add(sample, (k + 1) & 1);
    }
    channel.set_end(static_cast<std::int64_t>(sample) + 5, static_cast<std::uint8_t>(count & 1));
    return static_cast<std::int64_t>(sample);
}

} // namespace

// Steps inside a batch answer what steps outside one do: forwards, backwards,
// after seeks and in merged runs, across chunk ends.
TEST(TrsIteratorBatch, StepsAnswerAsPlainSteps)
{
    trs::store channel;
    const std::int64_t end = fill_varied(channel, 20000);
    trs::iterator plain(&channel);
    trs::iterator batched(&channel);
    trs::iterator* const in_batch[] = {&batched};
    std::mt19937 random(11);
    for (int round = 0; round < 300; ++round) {
        const std::int64_t start = static_cast<std::int64_t>(random() % static_cast<std::uint64_t>(end + 10));
        // Mostly single transitions, some rounds merged as a zoomed-out view draws them.
        const double resolution = round % 4 == 3 ? 1e-4 : 10.0;
        plain.reset(start, resolution, 0);
        batched.reset(start, resolution, 0);
        const trs::iterator_batch batch(in_batch, 1);
        for (int step = 0; step < 200; ++step) {
            SCOPED_TRACE(testing::Message() << "round " << round << " step " << step);
            switch (random() % 5) {
            case 0:
                ASSERT_EQ(plain.has_next(), batched.has_next());
                break;
            case 1:
                ASSERT_EQ(plain.previous(), batched.previous());
                break;
            default:
                ASSERT_EQ(plain.next(), batched.next());
                break;
            }
            ASSERT_EQ(plain.current(), batched.current());
            ASSERT_EQ(plain.size(), batched.size());
        }
    }
}

// A batch reads the store as it was when the batch began; what is appended
// meanwhile shows in the next batch. Two iterators on one store share it.
TEST(TrsIteratorBatch, SeesTheStoreAsItWasWhenItBegan)
{
    trs::store channel;
    channel.set_end(0, 0);
    for (std::uint64_t k = 1; k <= 10; ++k)
        channel.add(k * 10, static_cast<int>(k & 1));
    channel.set_end(105, 0);
    trs::iterator first(&channel);
    trs::iterator second(&channel);
    first.reset(0, 10.0, 0);
    second.reset(55, 10.0, 0);
    trs::iterator* const both[] = {&first, &second};
    std::uint64_t slices = 0;
    {
        const trs::iterator_batch batch(both, 2);
        slices = first.size();
        EXPECT_EQ(second.next().sample, 60);
        tr at;
        while (first.has_next())
            at = first.next();
        EXPECT_EQ(at.sample, 100);
        channel.add(110, 1);
        channel.set_end(120, 1);
        EXPECT_FALSE(first.has_next());
        EXPECT_EQ(first.next(), (tr{0, 100, false, true}));
        EXPECT_EQ(first.size(), slices);
    }
    const trs::iterator_batch batch(both, 2);
    EXPECT_GT(first.size(), slices);
    ASSERT_TRUE(first.has_next());
    EXPECT_EQ(first.next(), (tr{1, 110, false, true}));
    EXPECT_EQ(second.next().sample, 70);
}

/*
 * Checks the readers of a transition store on small channels whose answers can be worked out by
 * hand, and on a walk over 20000 random transitions. Each test fills a store, places a reader with
 * reset or init and compares what every step returns. The iterator answers level, sample, first
 * and last, beginning with the initial level at sample 0; level 2 marks the near end of a run of
 * merged transitions. The bus iterator, the bit sampler and the baud rate estimator read the same
 * kind of store.
 */
#include "features/trs/baudrate_estimator.h"
#include "features/trs/bit_sampler.h"
#include "features/trs/bus_iterator.h"
#include "features/trs/iterator.h"

#include "trs_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <random>
#include <stdexcept>

using trs::tr;

namespace {

// Initial level 0 at 0, then a burst 100..103 and an edge at 200.
void fill_burst(trs::store& channel)
{
    // The level at sample 0 is not listed: it is the opposite of the first transition's level, so
    // a first step to 1 means 0 before it.
    trs_test::fill(channel, {{100, 1}, {101, 0}, {102, 1}, {103, 0}, {200, 1}});
}

// Steps forward until an answer is marked last and returns all answers, that one included. next
// keeps answering the last transition once it is there, so only the flag ends the walk; at_most
// keeps a cursor that never sets it from looping for ever.
std::vector<tr> next_all(trs::iterator& cursor, std::size_t at_most = 100)
{
    std::vector<tr> answers;
    for (std::size_t i = 0; i < at_most; ++i) {
        answers.push_back(cursor.next());
        if (answers.back().last)
            break;
    }
    return answers;
}

} // namespace

TEST(TrsIterator, MergesTransitionsCloserThanTheResolution)
{
    trs::store channel;
    fill_burst(channel);
    trs::iterator cursor(&channel);
    // At resolution 1.0 the transitions from 100 to 103 form one run: its start comes as level 2
    // at 100, its end at 103 with the real level 0. The edge at 200 is 97 samples further on and
    // stays on its own.
    cursor.reset(0, 1.0, 0);
    EXPECT_EQ(
        next_all(cursor),
        (std::vector<tr>{
            {0, 0, true, false}, {2, 100, false, false}, {0, 103, false, false}, {1, 200, false, true}}));
    // Asked again on the last transition, it answers it again.
    EXPECT_EQ(cursor.next(), (tr{1, 200, false, true}));
}

TEST(TrsIterator, RunEndsBeforeAWideGap)
{
    trs::store channel;
    fill_burst(channel);
    // One more edge after 200 changes the answer for the burst: the run now goes from 100 to 102,
    // and 103 comes as a step of its own. Without the edge at 300 the run reaches 103, as in the
    // test above.
    channel.add(300, 0);
    trs::iterator cursor(&channel);
    cursor.reset(0, 1.0, 0);
    EXPECT_EQ(next_all(cursor), (std::vector<tr>{{0, 0, true, false},
                                                 {2, 100, false, false},
                                                 {1, 102, false, false},
                                                 {0, 103, false, false},
                                                 {1, 200, false, false},
                                                 {0, 300, false, true}}));
}

TEST(TrsIterator, MergesBackwardsToo)
{
    trs::store channel;
    fill_burst(channel);
    trs::iterator cursor(&channel);
    // The start lies beyond the end of the channel, so the first previous lands on the last
    // transition.
    cursor.reset(1000, 1.0, 0);
    std::vector<tr> answers;
    do {
        answers.push_back(cursor.previous());
    } while (!answers.back().first && answers.size() < 20);
    // Going back, the run is entered from its later end: level 2 sits at 103 and the real level 1
    // at 100, the mirror image of the forward answers.
    EXPECT_EQ(
        answers,
        (std::vector<tr>{
            {1, 200, false, true}, {2, 103, false, false}, {1, 100, false, false}, {0, 0, true, false}}));
}

TEST(TrsIterator, RunGrowsUpToTheStopSampleAndNoFurther)
{
    trs::store channel;
    // There is an edge at every sample from 100 to 400, with the sample's lowest bit as its level.
    // The first one goes to 0, so the channel starts at 1.
    for (std::uint64_t sample = 100; sample <= 400; ++sample)
        channel.add(sample, static_cast<int>(sample & 1));
    trs::iterator cursor(&channel);
    cursor.reset(0, 0.1, 150); // merge distance 30
    EXPECT_EQ(cursor.next(), (tr{1, 0, true, false}));
    EXPECT_EQ(cursor.next(), (tr{2, 100, false, false}));
    // The run from 100 to 150 spans 50 samples, more than the merge distance of 30, so that
    // distance does not limit how long a run gets. Here the stop sample ends it.
    EXPECT_EQ(cursor.next(), (tr{0, 150, false, false}));
    // Beyond the stop a new run starts.
    EXPECT_EQ(cursor.next(), (tr{2, 151, false, false}));
}

TEST(TrsIterator, SeeksTheFirstTransitionAtOrAfterTheStart)
{
    trs::store channel;
    fill_burst(channel);
    channel.add(300, 0);
    trs::iterator cursor(&channel);
    cursor.reset(150, 1.0, 0);
    EXPECT_EQ(cursor.next(), (tr{1, 200, false, false}));
    // previous seeks the last transition at or before the start.
    cursor.reset(150, 10.0, 0);
    EXPECT_EQ(cursor.previous(), (tr{0, 103, false, false}));
    // A start exactly on a transition counts as found: next answers 102 itself and not 103.
    cursor.reset(102, 10.0, 0);
    EXPECT_EQ(cursor.next(), (tr{1, 102, false, false}));
    // A start before 0 is accepted and lands on the initial level. One beyond the end lands on the
    // last transition, even when asked with next.
    cursor.reset(-5, 10.0, 0);
    EXPECT_EQ(cursor.previous(), (tr{0, 0, true, false}));
    cursor.reset(std::numeric_limits<std::int64_t>::max(), 10.0, 0);
    EXPECT_EQ(cursor.next(), (tr{0, 300, false, true}));
}

TEST(TrsIterator, StepsBothWaysAndStopsAtTheEnds)
{
    trs::store channel;
    trs_test::fill(channel, {{10, 1}, {20, 0}, {5000, 1}});
    trs::iterator cursor(&channel);
    cursor.reset(0, 10.0, 0);
    EXPECT_EQ(cursor.next(), (tr{0, 0, true, false}));
    EXPECT_EQ(cursor.next(), (tr{1, 10, false, false}));
    EXPECT_EQ(cursor.next(), (tr{0, 20, false, false}));
    EXPECT_EQ(cursor.next(), (tr{1, 5000, false, true}));
    EXPECT_TRUE(cursor.is_last());
    EXPECT_FALSE(cursor.has_next());
    // The cursor stands on 5000 after the forward walk, so one step back answers 20 and does not
    // repeat 5000.
    EXPECT_EQ(cursor.previous(), (tr{0, 20, false, false}));
    EXPECT_EQ(cursor.previous(), (tr{1, 10, false, false}));
    EXPECT_EQ(cursor.previous(), (tr{0, 0, true, false}));
    // On slice 0 previous answers the same transition and stays.
    EXPECT_EQ(cursor.previous(), (tr{0, 0, true, false}));
    EXPECT_EQ(cursor.index(), 0);
    // Asking for previous at the beginning leaves the cursor on the initial entry, so the next
    // step is 10 and not 0 once more.
    EXPECT_EQ(cursor.next(), (tr{1, 10, false, false}));
}

TEST(TrsIterator, EmptyAndEndlessStores)
{
    trs::store empty;
    trs::iterator cursor(&empty);
    cursor.reset(0, 10.0, 0);
    EXPECT_FALSE(cursor.has_next());
    // An empty store answers a placeholder that is first and last at once, so a loop waiting for
    // either flag ends after one step, whichever way it walks.
    EXPECT_EQ(cursor.next(), (tr{trs::level_none, 0, true, true}));
    EXPECT_EQ(cursor.previous(), (tr{trs::level_none, 0, true, true}));

    // A channel whose last sample is 0 has nothing to walk.
    trs::store at_zero;
    at_zero.add(0, 1);
    trs::iterator zero_cursor(&at_zero);
    zero_cursor.reset(0, 10.0, 0);
    EXPECT_FALSE(zero_cursor.has_next());
}

// A stored block may hold transitions up to the largest int64 sample; a
// merging walk over them goes neither past it nor back.
TEST(TrsIterator, MergesUpToTheLargestSampleABlockHolds)
{
    constexpr std::int64_t largest = std::numeric_limits<std::int64_t>::max();
    trs::store written;
    // The last three edges sit on the three largest int64 values. Adding as little as 3 to largest
    // - 2 leaves the range, so the search for a run's end must not wrap round to negative samples.
    trs_test::fill(written, {{100, 1}, {largest - 2, 0}, {largest - 1, 1}, {largest, 0}});
    QByteArray block;
    {
        QDataStream out(&block, QIODevice::WriteOnly);
        written.save(out);
    }
    trs::store channel;
    QDataStream in(block);
    channel.load(in);

    trs::iterator cursor(&channel);
    cursor.reset(0, 1.0, 0);
    EXPECT_EQ(next_all(cursor), (std::vector<tr>{{0, 0, true, false},
                                                 {1, 100, false, false},
                                                 {2, largest - 2, false, false},
                                                 {0, largest, false, true}}));
    std::int64_t sample = largest;
    // Ten steps are more than enough for five entries. A walk that turns round or gets stuck fails
    // on the sample order or on the final 0 instead of looping.
    for (int i = 0; i < 10; ++i) {
        const tr back = cursor.previous();
        EXPECT_LE(back.sample, sample);
        sample = back.sample;
        if (back.first)
            break;
    }
    EXPECT_EQ(sample, 0);
}

// After a reset the cursor has not answered anything yet, and has_next must leave that first
// answer to next. If asking used it up, a loop of has_next and next would miss the entry at 0.
TEST(TrsIterator, HasNextAfterResetDoesNotSkipTheFirstTransition)
{
    trs::store channel;
    trs_test::fill(channel, {{10, 1}, {20, 0}, {30, 1}});
    EXPECT_EQ(trs_test::walk_forward(channel),
              (std::vector<std::pair<std::int64_t, int>>{{0, 0}, {10, 1}, {20, 0}, {30, 1}}));

    // has_next asked twice, and from a seek into the middle.
    trs::iterator cursor(&channel);
    cursor.reset(15, 10.0, 0);
    EXPECT_TRUE(cursor.has_next());
    EXPECT_TRUE(cursor.has_next());
    EXPECT_EQ(cursor.next().sample, 20);
    // A seek that lands on the last transition has nothing after it.
    cursor.reset(25, 10.0, 0);
    EXPECT_FALSE(cursor.has_next());
    EXPECT_EQ(cursor.next(), (tr{1, 30, false, true}));
}

TEST(TrsIterator, StoreEmptiedUnderTheCursorIsReadSafely)
{
    trs::store channel;
    trs_test::fill(channel, {{10, 1}, {20, 0}, {30, 1}, {40, 0}});
    trs::iterator cursor(&channel);
    cursor.reset(0, 10.0, 0);
    // The four steps answer 0, 10, 20 and 30, which leaves the cursor at a position the emptied
    // store no longer has.
    for (int i = 0; i < 4; ++i)
        cursor.next();
    channel.clear();
    EXPECT_EQ(cursor.next(), (tr{trs::level_none, 0, true, true}));
    channel.add(5, 1);
    EXPECT_TRUE(cursor.next().last);
    // The store's only transition goes to 1 at sample 5, so the entry before it is level 0 at
    // sample 0.
    EXPECT_EQ(cursor.previous(), (tr{0, 0, true, false}));
}

// Random transitions (spacings from 0 to 10^8 samples, any level) come back
// exactly from a forward walk, a backward walk and from seeks.
TEST(TrsIterator, RandomTransitionsWalkBackExactly)
{
    std::mt19937_64 random(20240611);
    // A spacing of 0 puts several transitions on one sample, and as levels are drawn at random,
    // neighbours may carry the same level. Both kinds must come back unchanged.
    const std::uint64_t spacings[] = {0, 1, 2, 5, 63, 64, 100, 4095, 4096, 1000000, 100000000};
    std::uniform_int_distribution<std::size_t> pick(0, std::size(spacings) - 1);

    trs::store channel;
    std::vector<std::pair<std::int64_t, int>> expected{{0, 0}};
    // Starts at 1 so that the first transition does not fall on the initial entry at 0.
    std::uint64_t sample = 1;
    for (int i = 0; i < 20000; ++i) {
        const int level = static_cast<int>(random() & 1);
        channel.add(sample, level);
        // The initial level is known only once the first transition is: it is the opposite of that
        // one's level.
        if (i == 0)
            expected.front().second = level ^ 1;
        expected.emplace_back(static_cast<std::int64_t>(sample), level);
        sample += spacings[pick(random)];
    }

    EXPECT_EQ(trs_test::walk_forward(channel), expected);

    trs::iterator cursor(&channel);
    // From beyond the end the first previous answers the last transition, so the backward walk
    // covers the whole list.
    cursor.reset(std::numeric_limits<std::int64_t>::max(), 10.0, 0);
    std::vector<std::pair<std::int64_t, int>> backward;
    for (;;) {
        const tr at = cursor.previous();
        backward.emplace_back(at.sample, at.level);
        if (at.first)
            break;
    }
    std::reverse(backward.begin(), backward.end());
    EXPECT_EQ(backward, expected);

    // Targets go no further than the last transition's sample, so the lower_bound below cannot
    // return end.
    std::uniform_int_distribution<std::int64_t> target(0, expected.back().first);
    for (int i = 0; i < 500; ++i) {
        const std::int64_t start = target(random);
        cursor.reset(start, 10.0, 0);
        // The first transition after the start, or the last of those exactly at it.
        auto found = std::lower_bound(expected.begin(), expected.end(), start,
                                      [](const auto& entry, std::int64_t s) { return entry.first < s; });
        // Several entries may share the start sample. With entries at 40, 40 and 47 a seek to 40
        // ends on the second 40, while a seek to 41 takes the first entry at 47, even if more
        // follow on that sample.
        while (found->first == start && found + 1 != expected.end() && (found + 1)->first == start)
            ++found;
        const tr at = cursor.next();
        ASSERT_EQ(at.sample, found->first) << "seek to " << start;
        ASSERT_EQ(at.level, found->second) << "seek to " << start;
    }
}

TEST(TrsBusIterator, AnswersTheBusAtEveryTransitionOfAnyChannel)
{
    trs::store a; // 0 until 10, 1 until 30, then 0
    trs_test::fill(a, {{10, 1}, {30, 0}});
    trs::store b; // 1 until 20, then 0
    trs_test::fill(b, {{20, 0}});
    // The first channel given is bit 0. At 0, a is 0 and b is 1, which makes 0b10. At 10 only a
    // changes and b keeps its level, giving 0b11; 20 clears bit 1 and 30 clears bit 0.
    trs::bus_iterator bus({&a, &b});
    bus.reset();
    EXPECT_EQ(bus.peek_next_sample(), 0);

    std::vector<std::pair<std::int64_t, unsigned long>> answers;
    bool ended = false;
    while (bus.has_next()) {
        const trs::bus_tr at = bus.next();
        answers.emplace_back(at.sample, at.value.to_ulong());
        // Overwritten at each step, so after the loop it tells whether the final answer found all
        // channels at their last transition.
        ended = at.all_last;
    }
    EXPECT_EQ(answers, (std::vector<std::pair<std::int64_t, unsigned long>>{
                           {0, 0b10}, {10, 0b11}, {20, 0b01}, {30, 0b00}}));
    EXPECT_TRUE(ended);
}

TEST(TrsBusIterator, CoversAtMost128Channels)
{
    trs::store channel;
    // The same store may stand behind many channels, so repeating one pointer is enough to reach
    // the limit.
    EXPECT_NO_THROW(trs::bus_iterator(std::vector<const trs::store*>(128, &channel)));
    EXPECT_THROW(trs::bus_iterator(std::vector<const trs::store*>(129, &channel)), std::out_of_range);
}

TEST(TrsBitSampler, AnswersTheLevelInForceAtEachSample)
{
    trs::store channel;
    channel.add(75, 1);
    trs::bit_sampler sampler(&channel);
    sampler.init(50, 10);
    EXPECT_EQ(sampler.next(), 0); // 50
    EXPECT_EQ(sampler.next(), 0); // 60
    EXPECT_EQ(sampler.next(), 0); // 70
    EXPECT_EQ(sampler.next(), 1); // 80
    EXPECT_EQ(sampler.next(), 1); // 90, after the last transition

    trs::store toggling;
    trs_test::fill(toggling, {{10, 1}, {20, 0}, {30, 1}, {40, 0}});
    trs::bit_sampler fine(&toggling);
    // Reads at 5, 15, 25, 35 and 45, one between each pair of neighbouring transitions and one
    // after the last.
    fine.init(5, 10);
    std::vector<int> levels;
    for (int i = 0; i < 5; ++i)
        levels.push_back(fine.next());
    EXPECT_EQ(levels, (std::vector<int>{0, 1, 0, 1, 0}));
}

// The increment comes from a script: a step that does not move forward is
// refused, and a huge one stops at the largest sample instead of wrapping
// round to negative samples.
TEST(TrsBitSampler, RefusesStepsBelowOneAndNeverWrapsRound)
{
    trs::store channel;
    channel.add(75, 1);
    channel.set_end(100, 1);
    trs::bit_sampler sampler(&channel);
    // A step of 0 would stay on one sample and a negative one would go back, so init throws before
    // anything is read.
    for (const std::int64_t step :
         {std::int64_t(0), std::int64_t(-1), std::numeric_limits<std::int64_t>::min()})
        EXPECT_THROW(sampler.init(50, step), std::invalid_argument) << step;

    struct far_case
    {
        std::int64_t start;
        std::int64_t increment;
    };
    // Both cases leave the int64 range on their first step: 80 plus the largest value, and the
    // largest value minus 5 plus 10. The level is 0 before 75 and 1 from there on, so a position
    // held at the largest sample reads 1 each time.
    for (const far_case far : {far_case{80, std::numeric_limits<std::int64_t>::max()},
                               far_case{std::numeric_limits<std::int64_t>::max() - 5, 10}}) {
        sampler.init(far.start, far.increment);
        std::vector<int> levels;
        for (int i = 0; i < 4; ++i)
            levels.push_back(sampler.next());
        EXPECT_EQ(levels, (std::vector<int>{1, 1, 1, 1})) << far.start << " + " << far.increment;
    }
    // A refused step leaves the sampler usable.
    sampler.init(50, 10);
    EXPECT_EQ(sampler.next(), 0);
    EXPECT_EQ(sampler.next(), 0);
    EXPECT_EQ(sampler.next(), 0);
    EXPECT_EQ(sampler.next(), 1);
}

TEST(TrsBaudrateEstimator, NarrowestPulseGivesTheRate)
{
    struct rate_case
    {
        std::uint64_t width_samples;
        std::uint32_t baudrate;
        std::uint32_t standard;
    };
    // A pulse of 8 samples of 1 us gives 1 / 8e-6 = 125000, and the closest standard rate is
    // 115200. Fractions are cut: 104 us gives 9615 from 9615.38. Width 6 is the narrowest that
    // counts as a pulse; with width 3 none is left and the answer falls back to 1. The widest case
    // reaches 1 by calculation, at one second a pulse.
    const rate_case cases[] = {
        {8, 125000, 115200}, // 1 us samples
        {3, 1, 1},           // every width under 6 samples is a glitch
        {104, 9615, 9600},   {6, 166666, 115200}, {1000000, 1, 1},
    };
    for (const rate_case& each : cases) {
        SCOPED_TRACE(each.width_samples);
        trs::store channel;
        for (std::uint64_t i = 1; i <= 50; ++i)
            channel.add(i * each.width_samples, static_cast<int>(i & 1));
        const trs::baudrate_estimator estimate(&channel, 1e-6);
        EXPECT_EQ(estimate.get_baudrate(), each.baudrate);
        EXPECT_EQ(estimate.get_standard_baudrate(), each.standard);
    }
}

TEST(TrsBaudrateEstimator, FastLinesRoundToTheNearestStandardRate)
{
    trs::store channel;
    // The pulses stay 10 samples wide for all three checks; only the period given to the estimator
    // changes, and the rate with it.
    for (std::uint64_t i = 1; i <= 20; ++i)
        channel.add(i * 10, static_cast<int>(i & 1));
    // 10 samples of 50 ns: 2 Mbaud, beyond the fastest standard rate.
    EXPECT_EQ(trs::baudrate_estimator(&channel, 50e-9).get_standard_baudrate(), 1000000u);
    // 10 samples of 200 ns: 500000 exactly.
    EXPECT_EQ(trs::baudrate_estimator(&channel, 200e-9).get_standard_baudrate(), 500000u);
    // A zero period yields no rate rather than a crash.
    EXPECT_EQ(trs::baudrate_estimator(&channel, 0.0).get_baudrate(), 1u);
}

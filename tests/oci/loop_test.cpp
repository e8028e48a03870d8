/*
 * Checks how a body of steps and a repeat count become the words the device plays. Tests fill the
 * body of an oci::loop through the store and close it with oci::loop::end(), which appends the
 * result to a parent vector and returns the position for the next loop in that parent. Most
 * results are replayed with oci_test::played(), so they compare what is played rather than how the
 * words are laid out. Nested loops are closed from the inside out, because the outer body must be
 * complete before it is folded itself.
 */
#include "oci_test_util.h"

#include "features/oci/oci_caps.h"
#include "features/oci/oci_loop.h"
#include "features/oci/oci_store.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using oci_test::levels;

class OciLoop : public ::testing::Test
{
protected:
    // A loop whose body is `size` steps with holds 1, 2, ...
    oci::loop make_loop(std::size_t size, std::int64_t repetitions, std::uint64_t position = 0,
                        std::uint8_t level = 0)
    {
        oci::loop l(program_, level, position, repetitions);
        for (std::size_t i = 0; i < size; ++i) {
            // Each step gets its own level bit and its own hold, so a lost, doubled or swapped
            // step shows up when the words are replayed. Holds this small take one word each,
            // which makes the body exactly `size` words long.
            program_.add_hold(levels(1u << i), static_cast<std::int64_t>(i + 1), false, l.body());
        }
        return l;
    }

    // `count` steps already in the parent since its last loop start.
    static std::vector<oci::word> parent_with(std::uint64_t count)
    {
        std::vector<oci::word> parent;
        for (std::uint64_t i = 0; i < count; ++i) {
            oci::word w;
            // Holds from 1000 up cannot be mistaken for the body's 1, 2, ... The words are made by
            // hand, since add_hold() would split 1000 into two.
            w.hold = 1000 + static_cast<std::int64_t>(i);
            parent.push_back(w);
        }
        return parent;
    }

    oci::caps capabilities_{oci::caps::variant_vt7h};
    // Built from capabilities_, which must stay declared above it: members are initialised in the
    // order of their declaration.
    oci::store program_{capabilities_};
};

TEST_F(OciLoop, OneWordHundredTimes)
{
    oci::loop l = make_loop(1, 100);
    std::vector<oci::word> out;

    oci::loop::end(l, out);

    // Five words before the loop start, a marked block of four, its loop_end, and three words
    // after it.
    ASSERT_EQ(out.size(), 3u + 2u + 4u + 1u + 3u);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const bool mark = i == 5;
        EXPECT_EQ(out[i].loop_level, mark ? 0 : oci::no_loop) << "word " << i;
        EXPECT_EQ(out[i].cmd, i == 9 ? oci::command::loop_end : oci::command::puthold) << "word " << i;
    }
    // 23 rounds of the four-word block give 92 plays; the 5 words before it and the 3 after it
    // bring that to 100. The loop_end carries the count but no hold or levels of its own.
    EXPECT_EQ(out[9].loop_count, 23u);
    EXPECT_EQ(out[9].hold, 0);
    EXPECT_EQ(out[9].levels, oci::levels_t{});
    EXPECT_EQ(oci_test::played(out), std::vector<std::int64_t>(100, 1));
    EXPECT_TRUE(l.marked());
}

TEST_F(OciLoop, TwoPlaysOfFiveWordsNeedNoLoop)
{
    oci::loop l = make_loop(5, 2);
    std::vector<oci::word> out;

    // With no loop start written, all ten words count towards the position of whatever loop
    // follows in this parent.
    EXPECT_EQ(oci::loop::end(l, out), 10u);

    EXPECT_EQ(out.size(), 10u);
    for (const oci::word& w : out) {
        EXPECT_EQ(w.cmd, oci::command::puthold);
        EXPECT_EQ(w.loop_level, oci::no_loop);
    }
    EXPECT_FALSE(l.marked());
}

// One body of `body` words, played `repetitions` times behind `position` steps that the parent
// already holds.
struct unroll_case
{
    std::size_t body;
    std::int64_t repetitions;
    std::uint64_t position;
};

class LoopPlays : public OciLoop, public ::testing::WithParamInterface<unroll_case>
{
};

TEST_P(LoopPlays, PlaysTheBodyExactlyThatOftenWithLoopStartsApart)
{
    const unroll_case& c = GetParam();
    oci::loop l = make_loop(c.body, c.repetitions, c.position, 1);
    std::vector<oci::word> out = parent_with(c.position);
    // The estimate is taken before end() folds the loop. It may be too high but not too low, as
    // the last check of this test shows.
    const std::uint64_t estimate = l.count_words();

    oci::loop::end(l, out);

    std::vector<std::int64_t> expected(c.position);
    for (std::uint64_t i = 0; i < c.position; ++i) {
        expected[i] = 1000 + static_cast<std::int64_t>(i);
    }
    for (std::int64_t r = 0; r < c.repetitions; ++r) {
        for (std::size_t i = 0; i < c.body; ++i) {
            expected.push_back(static_cast<std::int64_t>(i + 1));
        }
    }
    EXPECT_EQ(oci_test::played(out), expected);
    // The first gap also covers the parent's own steps, so a loop start can rely on them for its
    // margin.
    for (std::size_t gap : oci_test::marker_gaps(out)) {
        EXPECT_GE(gap, capabilities_.loop_margin);
    }
    EXPECT_GE(estimate, out.size() - c.position);
}

// Bodies of 1 and 2 words are shorter than the margin of 3, and 1, 2 or 3 plays leave little to
// fold. Positions 0 and 1 lie below the margin, while 3, 4 and 5 already reach it.
INSTANTIATE_TEST_SUITE_P(OciLoop, LoopPlays,
                         ::testing::Values(unroll_case{1, 100, 0}, unroll_case{1, 1, 0}, unroll_case{1, 3, 0},
                                           unroll_case{1, 4, 0}, unroll_case{2, 7, 0},
                                           unroll_case{3, 1000, 0}, unroll_case{4, 10, 5},
                                           unroll_case{1, 100, 3}, unroll_case{7, 65, 1},
                                           unroll_case{1, 100000, 0}, unroll_case{2, 2, 4}));

TEST_F(OciLoop, EndlessLoopIsOneMarkedBlockAfterItsHead)
{
    oci::loop l = make_loop(1, 0);
    std::vector<oci::word> out;

    oci::loop::end(l, out);

    ASSERT_GE(out.size(), 3u + 3u + 1u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(out[i].loop_level, oci::no_loop);
    }
    EXPECT_EQ(out[3].loop_level, 0);
    // Taking off the loop_end and the three head words leaves the marked block. The body is a
    // single word, so it has to be repeated to fill the margin.
    EXPECT_GE(out.size() - 1 - 3, 3u) << "marked block of at least the margin";
    EXPECT_EQ(out.back().cmd, oci::command::loop_end);
    // A count of 0 on the loop_end means that the loop never ends.
    EXPECT_EQ(out.back().loop_count, 0u);
    EXPECT_TRUE(l.endless());
}

// An endless loop without a step would never end: refused rather than hung.
TEST_F(OciLoop, EndlessLoopWithoutStepsIsRefused)
{
    oci::loop endless = make_loop(0, 0);
    std::vector<oci::word> out = parent_with(2);

    EXPECT_THROW(oci::loop::end(endless, out), std::invalid_argument);
    EXPECT_EQ(out.size(), 2u);

    // Five plays of nothing are still nothing: a counted loop without steps adds no word and hands
    // the position 2 back unchanged.
    oci::loop counted = make_loop(0, 5, 2);
    EXPECT_EQ(oci::loop::end(counted, out), 2u);
    EXPECT_EQ(out.size(), 2u);
    EXPECT_EQ(counted.count_words(), 0u);
}

// The device takes a loop start only after a hold and the margin after the
// previous one; other layouts are refused and the parent keeps its words.
TEST_F(OciLoop, LoopStartsTheDeviceCannotTakeAreRefused)
{
    // Three steps and a pause, then a loop of three steps.
    std::vector<oci::word> after_pause = parent_with(3);
    after_pause.push_back(oci::control_word(oci::command::pause));
    const std::vector<oci::word> kept = after_pause;
    // Position 3 counts the three steps but not the pause, which now stands directly before the
    // loop's first word.
    oci::loop repeated = make_loop(3, 10, 3);
    EXPECT_THROW(oci::loop::end(repeated, after_pause), std::invalid_argument);
    EXPECT_EQ(after_pause, kept);
    EXPECT_FALSE(repeated.marked());

    // A loop without end as the last part of a counted loop.
    oci::loop outer(program_, 0, 0, 10);
    // The outer body ends with the inner loop, so its next round would begin behind a loop_end
    // instead of behind a hold.
    oci::loop inner = make_loop(3, 0, 0, 1);
    oci::loop::end(inner, outer.body());
    std::vector<oci::word> program;
    EXPECT_THROW(oci::loop::end(outer, program), std::invalid_argument);
    EXPECT_TRUE(program.empty());

    // A position that claims more words than the parent holds.
    oci::loop misplaced = make_loop(3, 10, 5);
    std::vector<oci::word> short_parent = parent_with(1);
    EXPECT_THROW(oci::loop::end(misplaced, short_parent), std::invalid_argument);
    EXPECT_EQ(short_parent.size(), 1u);
}

// The same loops play once a step stands where the device needs one.
TEST_F(OciLoop, AStepBeforeTheLoopStartMakesThemPlayable)
{
    std::vector<oci::word> parent = parent_with(3);
    parent.push_back(oci::control_word(oci::command::pause));
    parent.push_back(parent_with(1).front());
    // The position is 4 although the parent has five words: three steps and one more, with the
    // pause left out.
    oci::loop repeated = make_loop(3, 10, 4);
    oci::loop::end(repeated, parent);
    std::vector<std::int64_t> expected = {1000, 1001, 1002, 1000};
    for (int r = 0; r < 10; ++r) {
        expected.insert(expected.end(), {1, 2, 3});
    }
    EXPECT_EQ(oci_test::played(parent), expected);
    EXPECT_TRUE(repeated.marked());

    oci::loop outer(program_, 0, 0, 10);
    oci::loop inner = make_loop(3, 0, 0, 1);
    const std::uint64_t after_inner = oci::loop::end(inner, outer.body());
    EXPECT_EQ(after_inner, 0u);
    // This hold behind the inner loop gives the next round of the outer body a step to follow.
    program_.add_hold(levels(8), 40, false, outer.body());
    std::vector<oci::word> program;
    ASSERT_NO_THROW(oci::loop::end(outer, program));
    // The inner loop never ends: the device plays the outer body's first
    // steps, then the inner steps on and on (three times here).
    const std::vector<std::int64_t> plays = oci_test::played(program, 3);
    // The inner steps come as three head words and three rounds of a three-word block, 12 holds,
    // and then the 40. Later rounds of the outer loop are not compared.
    ASSERT_GE(plays.size(), 13u);
    EXPECT_EQ(std::vector<std::int64_t>(plays.begin(), plays.begin() + 13),
              (std::vector<std::int64_t>{1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3, 40}));
}

TEST_F(OciLoop, NegativeCountIsRefused)
{
    // Zero is a valid count and means endless; anything below it is refused by the constructor,
    // before a body can be filled.
    EXPECT_THROW(oci::loop(program_, 0, 0, -1), std::invalid_argument);
}

TEST_F(OciLoop, NestedLoopsPlayInOrder)
{
    oci::loop outer(program_, 0, 0, 3);
    for (int i = 1; i <= 3; ++i) {
        program_.add_hold(levels(1), i, false, outer.body());
    }
    // Position 3 stands for the three steps just added to the outer body.
    oci::loop inner(program_, 1, 3, 10);
    program_.add_hold(levels(2), 50, false, inner.body());
    const std::uint64_t after_inner = oci::loop::end(inner, outer.body());
    // The second loop starts where the first one left off, so it needs the position that end()
    // returned, not a count of the body's words.
    oci::loop second(program_, 1, after_inner, 5);
    program_.add_hold(levels(4), 60, false, second.body());
    program_.add_hold(levels(4), 61, false, second.body());
    oci::loop::end(second, outer.body());
    program_.add_hold(levels(8), 70, false, outer.body());
    std::vector<oci::word> out;
    oci::loop::end(outer, out);

    // One round is 3 + 10 + 10 + 1 = 24 holds, so three rounds of the outer loop play 72.
    std::vector<std::int64_t> once = {1, 2, 3};
    once.insert(once.end(), 10, 50);
    for (int i = 0; i < 5; ++i) {
        once.push_back(60);
        once.push_back(61);
    }
    once.push_back(70);
    std::vector<std::int64_t> expected;
    for (int i = 0; i < 3; ++i) {
        expected.insert(expected.end(), once.begin(), once.end());
    }
    EXPECT_EQ(oci_test::played(out), expected);
    for (std::size_t gap : oci_test::marker_gaps(out)) {
        EXPECT_GE(gap, capabilities_.loop_margin);
    }
}

} // namespace

/*
 * Checks the arithmetic of a measure by feeding it hand-written transitions, with no capture or
 * timeblock behind it. Each test picks a kind, a span in samples and a list of edges, and compares
 * the result with figures worked out by hand. A measure is driven in a fixed order: init, process
 * for each edge, finish, then value.
 */
#include "features/annotations/measure.h"

#include <gtest/gtest.h>

#include <vector>

using annotations::measure;

namespace {

struct edge
{
    std::int64_t sample;
    std::uint8_t level;
};

double measured(std::uint32_t kind, std::int64_t start, std::int64_t end, const std::vector<edge>& edges)
{
    measure each(kind, 0);
    each.init(start, 1e-6);
    for (const edge& e : edges)
        each.process(trs::tr{e.level, e.sample, false, false});
    // Closes the stretch after the last edge: in the worked example, samples 325 to 400 add 75 us
    // of logic-1 time.
    each.finish(end);
    return each.value();
}

const std::vector<edge> rising_first{{100, 1}, {150, 0}, {200, 1}, {260, 0}, {325, 1}};

} // namespace

// Block 50..400 at 1 us per sample.
TEST(Measure, EveryKindOverTheWorkedExample)
{
    // Indexed by kind, so a new kind needs its entry here. Full cycles run 100..200 and 200..325,
    // giving 10000 and 8000 Hz and an average duty of (50 + 60) / 225.
    const double expected[] = {9000.0,        10000.0, 8000.0, 3.5e-4, 1.85e-4, 1.65e-4,
                               110.0 / 225.0, 0.5,     0.48,   5.0,    3.0,     2.0,
                               6.0e-5,        5.0e-5,  5.5e-5, 6.5e-5, 5.0e-5,  5.75e-5};
    for (std::uint32_t kind = 0; kind < annotations::measure_kinds_count; ++kind) {
        SCOPED_TRACE(kind);
        // The tolerance is relative because the figures range from 1e-5 to 1e4.
        EXPECT_NEAR(measured(kind, 50, 400, rising_first), expected[kind], expected[kind] * 1e-9);
    }
    EXPECT_EQ(measured(18, 50, 400, rising_first), 0.0);
    EXPECT_EQ(measured(1000, 50, 400, rising_first), 0.0);
    // Logic-1 and logic-0 time add up to the total time.
    EXPECT_NEAR(measured(4, 50, 400, rising_first) + measured(5, 50, 400, rising_first),
                measured(3, 50, 400, rising_first), 1e-15);
}

TEST(Measure, BlockWithoutTransitions)
{
    for (std::uint32_t kind = 0; kind < annotations::measure_kinds_count; ++kind) {
        SCOPED_TRACE(kind);
        const double expected = kind == annotations::measure_total_time ? 100e-6 : 0.0;
        EXPECT_NEAR(measured(kind, 500, 600, {}), expected, 1e-15);
    }
}

TEST(Measure, FallingFirstEdgeTurnsTheCycleDutyToTheLowShare)
{
    // Cycles now start on falling edges: low lasts 50 of 100 samples, then 60 of 125. The high
    // share would give 0.52 as the maximum.
    const std::vector<edge> falling_first{{100, 0}, {150, 1}, {200, 0}, {260, 1}, {325, 0}};
    EXPECT_DOUBLE_EQ(measured(annotations::measure_maximum_duty_cycle, 50, 400, falling_first), 0.5);
    EXPECT_DOUBLE_EQ(measured(annotations::measure_minimum_duty_cycle, 50, 400, falling_first), 0.48);
    // The average stays the high share.
    EXPECT_DOUBLE_EQ(measured(annotations::measure_average_duty_cycle, 50, 400, falling_first),
                     115.0 / 225.0);
}

TEST(Measure, SecondComputationGivesTheSameValues)
{
    for (std::uint32_t kind = 0; kind < annotations::measure_kinds_count; ++kind) {
        SCOPED_TRACE(kind);
        measure each(kind, 3);
        double values[2] = {};
        for (double& value : values) {
            each.init(50, 1e-6);
            for (const edge& e : rising_first)
                each.process(trs::tr{e.level, e.sample, false, false});
            each.finish(400);
            value = each.value();
        }
        // Exact equality: both passes do the same arithmetic, so a difference means init kept
        // something from the first.
        EXPECT_EQ(values[0], values[1]);
    }
}

TEST(Measure, EmptyChannelRecordCountsAsOneEdge)
{
    const std::vector<edge> none_record{{0, trs::level_none}};
    EXPECT_EQ(measured(annotations::measure_edges, 0, 100, none_record), 1.0);
    EXPECT_EQ(measured(annotations::measure_rising_edges, 0, 100, none_record), 0.0);
    EXPECT_EQ(measured(annotations::measure_falling_edges, 0, 100, none_record), 0.0);
}

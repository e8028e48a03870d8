/*
 * Checks the capabilities each model reports, the clock a slot derives from them, and the slot's
 * saved form. A fitted clock is the model's maximum divided by a whole number, chosen so that the
 * given time fits the counter, and it is held above a limit that follows from min_clk and
 * clk_div_bits. fit_clk stores its choice in the slot and ticks counts at the stored clock, so a
 * fit comes before a count. The last tests write slots to bytes and read them back, with damaged
 * records that must leave the slot as it was.
 */
#include "features/varnet/vnt_core.h"
#include "hw/clock_divider.h"
#include "hw/exception.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <vector>

namespace {

using bytes = std::vector<std::uint8_t>;
using m = vnt::mode_t;

// Expected get_caps answers for one model. delta_time_bits sets the largest tick count, 511 for 9
// bits and 2047 for 11, and clk_div_bits the largest divider, 255 for 8 bits. A word_bits of 0
// marks a model without a word layout for steps.
struct caps_row
{
    hw::model_t model;
    std::vector<vnt::mode_t> modes;
    int channels;
    int max_steps;
    std::uint32_t max_clk;
    std::uint32_t min_clk;
    int delta_time_bits;
    int clk_div_bits;
    bool simple_modes_in_hardware;
    unsigned word_bits;
};

class CapabilitiesTable : public ::testing::TestWithParam<caps_row>
{
};

TEST_P(CapabilitiesTable, EachModel)
{
    const caps_row& row = GetParam();
    const vnt::caps_t caps = vnt_core(row.model).get_caps();
    // Vectors compare by position, so the order of the modes is part of the expectation.
    EXPECT_EQ(caps.modes, row.modes);
    EXPECT_EQ(caps.channels, row.channels);
    EXPECT_EQ(caps.max_steps, row.max_steps);
    EXPECT_EQ(caps.max_clk, row.max_clk);
    EXPECT_EQ(caps.min_clk, row.min_clk);
    EXPECT_EQ(caps.delta_time_bits, row.delta_time_bits);
    EXPECT_EQ(caps.clk_div_bits, row.clk_div_bits);
    EXPECT_EQ(caps.simple_modes_in_hardware, row.simple_modes_in_hardware);
    EXPECT_EQ(caps.word_bits(), row.word_bits);
}

const std::vector<vnt::mode_t> analyser = {
    m::edge_rising, m::edge_falling, m::logic_change, m::pulse_high,      m::pulse_low,
    m::sequence,    m::protocol,     m::none,         m::external_rising, m::external_falling};
const std::vector<vnt::mode_t> kt2 = {m::sequence,     m::protocol,   m::edge_rising, m::edge_falling,
                                      m::logic_change, m::pulse_high, m::pulse_low,   m::none};

INSTANTIATE_TEST_SUITE_P(
    EveryModel, CapabilitiesTable,
    ::testing::Values(caps_row{hw::model_t::kt1,
                               {m::edge_rising, m::edge_falling, m::logic_change, m::pulse_high, m::pulse_low,
                                m::none},
                               4,
                               128,
                               100000000,
                               2000,
                               9,
                               16,
                               false,
                               32},
                      caps_row{hw::model_t::kt2, kt2, 4, 128, 100000000, 2000, 9, 16, false, 32},
                      caps_row{hw::model_t::kt3, kt2, 4, 128, 100000000, 2000, 9, 16, false, 32},
                      caps_row{hw::model_t::kt4, kt2, 4, 128, 100000000, 2000, 9, 16, false, 32},
                      caps_row{hw::model_t::pa2,
                               {m::edge_rising, m::edge_falling, m::logic_change, m::none},
                               4,
                               128,
                               25000000,
                               1000,
                               9,
                               16,
                               false,
                               0},
                      caps_row{hw::model_t::pe6,
                               {m::edge_rising, m::edge_falling, m::logic_change, m::pulse_high, m::pulse_low,
                                m::sequence, m::protocol, m::none},
                               4,
                               128,
                               125000000,
                               2000,
                               9,
                               8,
                               false,
                               45},
                      caps_row{hw::model_t::rm3, analyser, 9, 128, 200000000, 2000, 9, 16, false, 50},
                      caps_row{hw::model_t::rm3i, analyser, 9, 128, 200000000, 2000, 9, 16, false, 50},
                      caps_row{hw::model_t::rm5, analyser, 9, 128, 125000000, 2000, 9, 8, false, 50},
                      caps_row{hw::model_t::rm5i, analyser, 9, 128, 125000000, 2000, 9, 8, false, 50},
                      caps_row{hw::model_t::vt7l, analyser, 18, 256, 250000000, 2000, 11, 32, true, 63},
                      caps_row{hw::model_t::vt7m, analyser, 18, 256, 250000000, 2000, 11, 32, true, 63},
                      caps_row{hw::model_t::vt7h, analyser, 18, 256, 250000000, 2000, 11, 32, true, 63}));

TEST(TriggerSlot, ModelsWithoutTriggerEngineAreRefused)
{
    for (int code : {250, 999, 0}) {
        try {
            vnt_core slot(static_cast<hw::model_t>(code));
            ADD_FAILURE() << code;
        } catch (const hw::exception& e) {
            EXPECT_EQ(e.code(), hw::HW_not_supported);
        }
    }
}

TEST(TriggerClock, FitClkTable)
{
    struct row
    {
        hw::model_t model;
        double t_s;
        std::uint32_t clk_hz;
    };
    // For 1 ms on kt2 the fit asks for 510 ticks, or 510 kHz. 100 MHz / 510 kHz is 196.08, so the
    // divider becomes 197 and the clock 507614 Hz. 10 s would ask for 51 Hz, so the clock stops at
    // its lower limit, 100 MHz / 50001 or 1999 whole Hz. Negative, NaN and infinite times end
    // there too, while 0 and very short times get the fastest clock.
    const row rows[] = {
        {hw::model_t::kt2, 1e-3, 507614},     {hw::model_t::kt2, 1e-6, 100000000},
        {hw::model_t::kt2, 0, 100000000},     {hw::model_t::kt2, 10, 1999},
        {hw::model_t::vt7l, 1e-3, 2032520},   {hw::model_t::kt2, -1, 1999},
        {hw::model_t::kt2, NAN, 1999},        {hw::model_t::kt2, INFINITY, 1999},
        {hw::model_t::kt2, 1e-12, 100000000}, {hw::model_t::vt7h, 1e6, 250000000 / 125001},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.t_s);
        vnt_core slot(r.model);
        EXPECT_EQ(slot.clock.fit_clk(r.t_s), r.clk_hz);
        EXPECT_EQ(slot.clock.get_clk(), r.clk_hz);
    }
    vnt_core slot(hw::model_t::kt2);
    slot.clock.fit_clk(1e-3);
    // 1 ms at 507614 Hz is 507.6 ticks, rounded to 508 and still within 511.
    EXPECT_EQ(slot.clock.ticks(1e-3), 508);
}

// The RM5 and PE6 program their trigger clocks as an 8-bit divider of 125 MHz:
// whatever time a step holds, the clock chosen for it must have a code.
TEST(TriggerClock, EveryClockChosenForAnFpgaEngineHasADividerCode)
{
    for (hw::model_t model : {hw::model_t::pe6, hw::model_t::rm5, hw::model_t::rm5i}) {
        vnt_core slot(model);
        // Steps of one per cent from 1 ns to 100 s reach both ends: short times give the undivided
        // 125 MHz, long ones the divider 255, the largest that 8 bits hold.
        for (double t_s = 1e-9; t_s < 100; t_s *= 1.01) {
            hw::clock_divider engine_clock(125000000);
            engine_clock.set_frequency(slot.clock.fit_clk(t_s));
            EXPECT_NO_THROW(engine_clock.compute_divider())
                << "model " << int(model) << ", " << t_s << " s, " << slot.clock.get_clk() << " Hz";
        }
    }
}

// The longest time each engine can count: its full counter at its slowest clock.
TEST(TriggerClock, LongestTimeIsTheFullCounterAtTheSlowestClock)
{
    struct row
    {
        hw::model_t model;
        std::uint32_t slowest_hz;
        double ticks;
    };
    // Two limits compete, min_clk and the largest divider. For rm3, 200 MHz / 65535 is 3051 Hz,
    // still above its min_clk of 2000, so the divider decides. For kt2, min_clk already stops the
    // clock at a divider of 50001.
    const row rows[] = {
        {hw::model_t::kt2, 1999, 511},                 // 100 MHz / 50001, below min_clk
        {hw::model_t::pe6, 125000000 / 255, 511},      // the 8-bit divider's largest
        {hw::model_t::rm5, 125000000 / 255, 511},      //
        {hw::model_t::rm3, 200000000 / 65535, 511},    // the 16-bit divider's largest
        {hw::model_t::vt7l, 250000000 / 125001, 2047}, // min_clk reached first
    };
    for (const row& r : rows) {
        SCOPED_TRACE(int(r.model));
        vnt_core slot(r.model);
        EXPECT_EQ(slot.clock.slowest_clk(), r.slowest_hz);
        EXPECT_DOUBLE_EQ(slot.clock.longest_time_s(), r.ticks / r.slowest_hz);
        EXPECT_EQ(slot.clock.get_clk(), 0u); // asking chooses no clock
    }
}

// can_time says exactly whether the clock fitted to a time counts it.
TEST(TriggerClock, CanTimeAgreesWithTheFittedClock)
{
    for (hw::model_t model :
         {hw::model_t::kt2, hw::model_t::pe6, hw::model_t::rm3, hw::model_t::rm5, hw::model_t::vt7h}) {
        vnt_core slot(model);
        const std::int64_t largest = (std::int64_t(1) << slot.get_caps().delta_time_bits) - 1;
        const double longest_s = slot.clock.longest_time_s();
        // Just past the longest time the answer depends on rounding, so the test compares with
        // ticks instead of a fixed result. Times 1.0005, 511 ticks become 511.26 and round back to
        // 511, which fits, while 2047 become 2048.02 and do not. Times 1.002, 511 become 512.02,
        // one too many.
        std::vector<double> times = {0,
                                     longest_s,
                                     std::nextafter(longest_s, 0.0),
                                     longest_s * 1.0005,
                                     longest_s * 1.002,
                                     longest_s * 2};
        for (double t_s = 1e-9; t_s < 10; t_s *= 1.05) {
            times.push_back(t_s);
        }
        for (double t_s : times) {
            // ticks counts at the clock now stored in the slot, so the fit must come first.
            slot.clock.fit_clk(t_s);
            EXPECT_EQ(slot.clock.can_time(t_s), slot.clock.ticks(t_s) <= largest)
                << "model " << int(model) << ", " << t_s << " s";
        }
        EXPECT_TRUE(slot.clock.can_time(longest_s));
        EXPECT_FALSE(slot.clock.can_time(longest_s * 1.002));
        // fit_clk gives a clock even for such values, as FitClkTable shows, so a fitted clock
        // alone does not mean that the time can be counted.
        for (double t_s : {-1e-9, double(NAN), double(INFINITY)}) {
            EXPECT_FALSE(slot.clock.can_time(t_s)) << t_s;
        }
    }
}

TEST(TriggerClock, SetClkTakesTheWholeRangeFitClkCanReach)
{
    vnt_core slot(hw::model_t::kt2);
    EXPECT_EQ(slot.clock.get_clk(), 0u);
    slot.clock.set_clk(100000000);
    EXPECT_EQ(slot.clock.get_clk(), 100000000u);
    // The lowest clock is a valid clock.
    slot.clock.set_clk(2000);
    EXPECT_EQ(slot.clock.get_clk(), 2000u);
    // Both limits are inclusive, 2000 and 100000000 Hz. A refused value must not reach the stored
    // clock, which still reads 2000 at the end.
    EXPECT_THROW(slot.clock.set_clk(1999), std::out_of_range);
    EXPECT_THROW(slot.clock.set_clk(100000001), std::out_of_range);
    EXPECT_EQ(slot.clock.get_clk(), 2000u);
}

TEST(TriggerClock, FitTimesGivesAchievedTimes)
{
    vnt_core slot(hw::model_t::kt2);
    double t_min = 0.5e-3;
    double t_max = 1e-3;
    // The flags say that t_min and t_max are in use, the opposite sense of a step's no_min and
    // no_max. The clock is fitted to the longer time, 1 ms, and both variables are rewritten as
    // whole ticks: 0.5 ms is 253.8 ticks and becomes 254.
    slot.clock.fit_times(t_min, t_max, true, true);
    EXPECT_EQ(slot.clock.get_clk(), 507614u);
    EXPECT_DOUBLE_EQ(t_max, 508.0 / 507614);
    EXPECT_DOUBLE_EQ(t_min, 254.0 / 507614);

    // Nothing in use: fastest clock, times untouched.
    t_min = 7;
    t_max = 9;
    slot.clock.fit_times(t_min, t_max, false, false);
    EXPECT_EQ(slot.clock.get_clk(), 100000000u);
    EXPECT_EQ(t_min, 7);

    // A time beyond the counter becomes the longest one it can count.
    t_max = 10;
    slot.clock.fit_times(t_min, t_max, false, true);
    EXPECT_EQ(slot.clock.get_clk(), 1999u);
    EXPECT_DOUBLE_EQ(t_max, 511.0 / 1999);
}

TEST(TriggerSlot, NewSlotBytesAndRoundTrip)
{
    vnt_core slot(hw::model_t::kt2);
    bytes written;
    slot.serialize(written);
    // The slot's tag, then the empty step list as a tag and an eight-byte count of 0, then the
    // mode in the last byte.
    EXPECT_EQ(written, (bytes{2, 2, 0, 0, 0, 0, 0, 0, 0, 0, 99}));

    vnt::step_t step;
    step.conditions[2] = vnt::cond::rising;
    slot.steps.append(step);
    slot.mode = vnt::mode_t::sequence;
    written.clear();
    slot.serialize(written);

    vnt_core copy(hw::model_t::kt2);
    // These two steps would survive if the slot only appended what it reads, as the deserialize of
    // the list itself does.
    copy.steps.append(vnt::step_t());
    copy.steps.append(vnt::step_t());
    std::size_t index = 0;
    copy.deserialize(written, index);
    EXPECT_EQ(index, written.size());
    EXPECT_EQ(copy.mode.load(), vnt::mode_t::sequence);
    ASSERT_EQ(copy.steps.size(), 1u); // replaced, not added
    EXPECT_EQ(copy.steps.get_step(0).conditions[2], vnt::cond::rising);
}

TEST(TriggerSlot, DamagedSlotRecordsChangeNothing)
{
    vnt_core source(hw::model_t::kt2);
    source.steps.append(vnt::step_t());
    bytes good;
    source.serialize(good);

    bytes bad_tag = good;
    bad_tag[0] = 1;
    // The mode comes last in the record, so this fault shows only after the steps have been read,
    // and they must not have reached the slot by then.
    bytes bad_mode = good;
    bad_mode.back() = 42;
    bytes cut(good.begin(), good.end() - 1);

    vnt_core slot(hw::model_t::kt2);
    slot.mode = vnt::mode_t::pulse_high;
    for (const bytes& record : {bad_tag, bad_mode, cut}) {
        std::size_t index = 0;
        EXPECT_ANY_THROW(slot.deserialize(record, index));
        EXPECT_EQ(index, 0u);
        EXPECT_EQ(slot.steps.size(), 0u);
        EXPECT_EQ(slot.mode.load(), vnt::mode_t::pulse_high);
    }
    // The loop has already shown that this record throws, so only the text of the error is
    // compared here.
    try {
        std::size_t index = 0;
        slot.deserialize(bad_tag, index);
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "filestream seems corrupted");
    }
}

} // namespace

/*
 * Pins the exact words that a slot's step list turns into on several engines, together with the
 * clock chosen on the way. A test makes a vnt_core for a model, sets its mode, assigns its steps
 * and calls build_hw_steps, which fits the slot's clock to the times in the steps and writes those
 * times as ticks of that clock. Mode and steps must therefore be in place before the build, and
 * the clock is read after it. A second table holds lists that must be refused with an exact
 * message.
 */
#include "features/varnet/vnt_core.h"
#include "hw/exception.h"

#include "step_builders.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace {

using m = vnt::mode_t;

// Clears no_min and no_max as well, because a new step has both limits switched off and its times
// would otherwise not count.
vnt::step_t timed(vnt::step_t step, double t_min, double t_max)
{
    step.t_min = t_min;
    step.t_max = t_max;
    step.no_min = false;
    step.no_max = false;
    return step;
}

// A delay gets no word of its own; its window goes into the word of the step after it. In
// KtSequence an edge, a delay and a level give three words: two for the edge and one for the level
// with the delay's ticks.
vnt::step_t delay(double t_min, double t_max)
{
    vnt::step_t step = timed(vnt::step_t(), t_min, t_max);
    step.is_delay = true;
    return step;
}

// Rising edge on 0, a 10..20 us delay, channel 1 high.
std::vector<vnt::step_t> sequence_steps()
{
    return {step_with({{0, vnt::cond::rising}}), delay(10e-6, 20e-6), step_with({{1, vnt::cond::high}})};
}

struct words_row
{
    const char* name;
    hw::model_t model;
    vnt::mode_t mode;
    std::vector<vnt::step_t> steps;
    std::uint32_t clk_hz;
    std::vector<std::uint64_t> words;
};

// The word type must have room for the engine's word. Words of kt2 have 32 bits, while the 45, 50
// and 63 bits of pe6, rm5 and vt7l need uint64_t. Narrow words are widened afterwards so that one
// table type serves all models.
std::vector<std::uint64_t> build(vnt_core& slot)
{
    if (slot.get_caps().word_bits() <= 32) {
        const std::vector<std::uint32_t> narrow = slot.steps.build_hw_steps<std::uint32_t>();
        return {narrow.begin(), narrow.end()};
    }
    return slot.steps.build_hw_steps<std::uint64_t>();
}

class HardwareWords : public ::testing::TestWithParam<words_row>
{
};

TEST_P(HardwareWords, BuildsTheDeviceWords)
{
    const words_row& row = GetParam();
    vnt_core slot(row.model);
    slot.mode = row.mode;
    slot.steps.assign(row.steps);
    const std::vector<std::uint64_t> words = build(slot);
    // A new slot reports 0 Hz until a clock is chosen, so this also shows that the build chose
    // one, even for an empty list.
    EXPECT_EQ(slot.clock.get_clk(), row.clk_hz);
    // Stops on a wrong count, since the loop below indexes both lists with the same k.
    ASSERT_EQ(words.size(), row.words.size());
    for (std::size_t k = 0; k < words.size(); ++k) {
        EXPECT_EQ(words[k], row.words[k]) << "word " << k << std::hex << " got 0x" << words[k];
    }
}

// The kt2 words hold the minimum from bit 10 and the maximum from bit 21, nine bits each.
// KtHighPulse runs at 100 MHz, so 1 to 2 us become 100 and 200 ticks in 0x19019340. KtSequence
// must fit 20 us into 511 ticks, so the clock falls to 100 MHz / 4 and 0xBE83EB42 holds 250 and
// 500. The eleven-bit counter of vt7l allows 250 MHz / 3 for the same steps, which gives 833 and
// 1667 ticks.
INSTANTIATE_TEST_SUITE_P(
    Modes, HardwareWords,
    ::testing::Values(words_row{"KtRisingEdge",
                                hw::model_t::kt2,
                                m::edge_rising,
                                {step_with({{0, vnt::cond::rising}})},
                                100000000,
                                {0x800003B0, 0x000003B1}},
                      // A falling edge: high first, then low.
                      words_row{"KtFallingEdge",
                                hw::model_t::kt2,
                                m::edge_falling,
                                {step_with({{0, vnt::cond::falling}})},
                                100000000,
                                {0x800003B1, 0x000003B0}},
                      words_row{"KtHighPulse",
                                hw::model_t::kt2,
                                m::pulse_high,
                                {timed(step_with({{1, vnt::cond::high_pulse}}), 1e-6, 2e-6)},
                                100000000,
                                {0x80000370, 0x00000372, 0x19019340}},
                      // A low pulse rests high: high, low, high again within the window.
                      words_row{"KtLowPulse",
                                hw::model_t::kt2,
                                m::pulse_low,
                                {timed(step_with({{1, vnt::cond::low_pulse}}), 1e-6, 2e-6)},
                                100000000,
                                {0x80000372, 0x00000370, 0x19019342}},
                      words_row{"KtSequence",
                                hw::model_t::kt2,
                                m::sequence,
                                sequence_steps(),
                                25000000,
                                {0x800003B0, 0x000003B1, 0xBE83EB42}},
                      // Logic change on channels 0 and 2: an any-change step watching them.
                      words_row{"KtLogicChange",
                                hw::model_t::kt2,
                                m::logic_change,
                                {step_with({{0, vnt::cond::any_change}, {2, vnt::cond::any_change}})},
                                100000000,
                                {0x001002B0}},
                      words_row{"KtEmptyList", hw::model_t::kt2, m::sequence, {}, 100000000, {}},
                      // Levels beside an edge: the edge, then the levels with the edge's new level.
                      words_row{"KtEdgeWithLevels",
                                hw::model_t::kt2,
                                m::sequence,
                                {step_with({{0, vnt::cond::rising}, {3, vnt::cond::low}})},
                                100000000,
                                {0x800003B0, 0x000003B1, 0x800001B1}},
                      // Two transitions without levels: only the first edge is built.
                      words_row{"KtSecondTransitionDropped",
                                hw::model_t::kt2,
                                m::sequence,
                                {step_with({{0, vnt::cond::rising}, {1, vnt::cond::falling}})},
                                100000000,
                                {0x800003B0, 0x000003B1}},
                      words_row{"Vt7Sequence",
                                hw::model_t::vt7l,
                                m::sequence,
                                sequence_steps(),
                                83333333,
                                {0x7FFFC00004000003, 0x7FFFC00008000003, 0x7FFFA00014D06D04}},
                      words_row{"Rm5RisingEdge",
                                hw::model_t::rm5,
                                m::edge_rising,
                                {step_with({{8, vnt::cond::rising}})},
                                125000000,
                                {0x0001FE0080000030, 0x0001FF0000000030}},
                      words_row{"Pe6RisingEdge",
                                hw::model_t::pe6,
                                m::edge_rising,
                                {step_with({{3, vnt::cond::rising}})},
                                125000000,
                                {0x00000E0080000030, 0x00000E0800000030}}),
    [](const ::testing::TestParamInfo<words_row>& info) { return info.param.name; });

// The pair is the lowest bit and the number of bits. Writing 11010 into {4, 3} keeps only 010 and
// replaces bits 4 to 6, so the low byte FF becomes AF and the other bits stay set. In the 64-bit
// case 0xFF is cut to four ones.
TEST(HardwareWords, SetBitsPlacesTheLowBitsOfTheValue)
{
    std::uint32_t word32 = 0xFFFFFFFF;
    vnt_steps::set_bits32(word32, {4, 3}, 0b11010);
    EXPECT_EQ(word32, 0xFFFFFFAFu);
    std::uint64_t word64 = 0;
    vnt_steps::set_bits64(word64, {60, 4}, 0xFF);
    EXPECT_EQ(word64, 0xF000000000000000u);
}

TEST(HardwareWords, LongTimesSaturateInsteadOfWrapping)
{
    vnt_core slot(hw::model_t::kt2);
    slot.mode = m::sequence;
    // 10 s needs a clock below the slowest the divider reaches; the window is the longest the counter holds.
    slot.steps.assign({delay(5, 10), step_with({{1, vnt::cond::high}})});
    const std::vector<std::uint32_t> words = slot.steps.build_hw_steps<std::uint32_t>();
    ASSERT_EQ(words.size(), 1u);
    // At 1999 Hz, 5 s and 10 s are 9995 and 19990 ticks. Masked to nine bits they would read 267
    // and 22, a short and reversed window, so both fields must stop at 511.
    EXPECT_EQ((words[0] >> 10) & 0x1FF, 0x1FFu);
    EXPECT_EQ((words[0] >> 21) & 0x1FF, 0x1FFu);
}

// The clock is fitted to the longest time in use, a minimum alone included:
// fitted to the maximum only, a lone minimum would saturate the counter.
TEST(HardwareWords, ClockFitsTheLongestTimeInUse)
{
    vnt::step_t pulse = step_with({{1, vnt::cond::high_pulse}});
    pulse.t_min = 100e-6;
    pulse.no_min = false;
    // delay() switches both limits on, so the maximum is switched off again below and its 0 s
    // plays no part.
    vnt::step_t min_only = delay(100e-6, 0);
    min_only.no_max = true;
    struct row
    {
        const char* name;
        vnt::mode_t mode;
        std::vector<vnt::step_t> steps;
    };
    const row rows[] = {
        {"pulse, minimum only", m::pulse_high, {pulse}},
        {"delay, minimum only",
         m::sequence,
         {step_with({{0, vnt::cond::rising}}), min_only, step_with({{1, vnt::cond::high}})}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        vnt_core slot(hw::model_t::kt2);
        slot.mode = r.mode;
        slot.steps.assign(r.steps);
        const std::vector<std::uint32_t> words = slot.steps.build_hw_steps<std::uint32_t>();
        ASSERT_FALSE(words.empty());
        // 510 ticks over 100 us ask for 5.1 MHz: 100 MHz / 20.
        EXPECT_EQ(slot.clock.get_clk(), 5000000u);
        // 100 us at 5 MHz is 500 ticks. A clock fitted to the unused maximum of 0 would stay at
        // 100 MHz, where 100 us is 10000 ticks and the field would read 511.
        EXPECT_EQ((words.back() >> 10) & 0x1FF, 500u);
    }
}

struct refused_row
{
    const char* name;
    hw::model_t model;
    vnt::mode_t mode;
    std::vector<vnt::step_t> steps;
    const char* message;
};

class RefusedLists : public ::testing::TestWithParam<refused_row>
{
};

// Lists from workspace files or scripts that the engine cannot run: an error, never a stop.
TEST_P(RefusedLists, ThrowWithReason)
{
    const refused_row& row = GetParam();
    vnt_core slot(row.model);
    slot.mode = row.mode;
    slot.steps.assign(row.steps);
    try {
        build(slot);
        // Reached only when the build returns. An exception of another type is not caught below
        // and fails the test as well.
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), row.message);
    }
}

// Some rows differ from an accepted list by one thing. SecondTransitionWithLevels adds a level to
// KtSecondTransitionDropped, which builds, and PulseWithoutStep is KtEmptyList in a pulse mode.
// Pulse modes and pulse conditions need each other, so either one alone is refused. The vt7h
// reports simple_modes_in_hardware, and an edge mode there takes no words from the list.
INSTANTIATE_TEST_SUITE_P(
    Lists, RefusedLists,
    ::testing::Values(
        refused_row{"SecondTransitionWithLevels",
                    hw::model_t::kt2,
                    m::sequence,
                    {step_with({{0, vnt::cond::rising}, {1, vnt::cond::falling}, {2, vnt::cond::high}})},
                    "unexpected event type in trigger step"},
        refused_row{
            "PulseWithoutStep", hw::model_t::kt2, m::pulse_high, {}, "pulse trigger without a trigger step"},
        refused_row{"PulseWithoutTransition",
                    hw::model_t::kt2,
                    m::pulse_low,
                    {step_with({{0, vnt::cond::high}})},
                    "pulse trigger step without a pulse"},
        refused_row{"PulseWithEdge",
                    hw::model_t::kt2,
                    m::pulse_high,
                    {step_with({{0, vnt::cond::rising}})},
                    "pulse trigger step holds an edge or change instead of a pulse"},
        refused_row{"PulseOutsidePulseMode",
                    hw::model_t::kt2,
                    m::sequence,
                    {step_with({{0, vnt::cond::high_pulse}})},
                    "pulse condition in a trigger step outside a pulse trigger"},
        refused_row{"Vt7SimpleMode",
                    hw::model_t::vt7h,
                    m::edge_rising,
                    {step_with({{0, vnt::cond::rising}})},
                    "edge and logic-change triggers of this device need no trigger steps"}),
    [](const ::testing::TestParamInfo<refused_row>& info) { return info.param.name; });

TEST(HardwareWords, ModelsWithoutFittingLayoutAreNotSupported)
{
    // pa2 reports a word size of 0 bits, so there is no layout to fill, however wide the type.
    vnt_core pa2(hw::model_t::pa2);
    pa2.mode = m::edge_rising;
    pa2.steps.append(step_with({{0, vnt::cond::rising}}));
    EXPECT_THROW(pa2.steps.build_hw_steps<std::uint64_t>(), hw::exception);
    // Words of rm3 have 50 bits and do not go into uint32_t. The list is empty here, so the
    // refusal does not depend on there being steps.
    vnt_core rm3(hw::model_t::rm3);
    EXPECT_THROW(rm3.steps.build_hw_steps<std::uint32_t>(), hw::exception);
}

} // namespace

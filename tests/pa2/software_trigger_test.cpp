// The software trigger: where it fires in a sample sequence, what it prints,
// and the step conditions it refuses.

#include "hw/exception.h"
#include "hw/pa2/software_trigger.h"

#include "pa2_fixture.h"

#include <map>
#include <utility>

namespace {

using pa2_test::printed_texts;

// One call of process(). Bit n of state is channel n, and delay is the number of samples the
// record stands for, so the sample count grows by delay and not by one per record.
struct sample_in
{
    std::uint8_t state;
    std::uint8_t delay;
};

struct trigger_case
{
    const char* name;
    // An empty map makes the test append no step at all, a different path from a step whose
    // conditions are never met.
    std::map<std::size_t, std::uint8_t> conditions; // channel -> condition
    std::uint64_t pre;
    std::vector<sample_in> samples;
    int fires_at; // index of the first flagged record, -1 for none
    std::vector<std::string> printed;
};

// With the default delay of 1 the record at index i ends at sample count i + 1, so a pre-trigger
// count of 100 is reached at index 99.
std::vector<sample_in> repeated(std::uint8_t state, std::size_t count, std::uint8_t delay = 1)
{
    return std::vector<sample_in>(count, sample_in{state, delay});
}

std::vector<sample_in> joined(std::vector<std::vector<sample_in>> parts)
{
    std::vector<sample_in> all;
    for (auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

constexpr std::uint8_t ch2 = 1 << 2;

// The second text comes only when there is nothing to evaluate and the trigger fires on reaching
// the count. A run with conditions prints just the first, whether it fires later or not.
const std::vector<std::string> fired_without_conditions = {"after pre_trig\n", "Trigged!\n"};
const std::vector<std::string> evaluated = {"after pre_trig\n"};

TEST(Pa2SoftwareTrigger, FiresWhereItShould)
{
    // In the boundary row index 4 ends at count 5 and is the first record evaluated; its edge
    // exists only against index 3, so levels before the count must be remembered. In the
    // alternatives one met channel is enough: 0b10 meets neither condition, 0b00 meets channel 1
    // low. Delays of 76 + 76 = 152 pass 100 at index 1. In the last row the level matches
    // throughout, yet 20 samples do not reach 1000, so nothing fires or prints.
    const trigger_case cases[] = {
        {"no step, 100 pre-trigger samples: the 100th", {}, 100, repeated(0, 150), 99, fired_without_conditions},
        {"no pre-trigger part: the first sample", {}, 0, repeated(0, 3), 0, fired_without_conditions},
        {"rising edge across the pre-trigger boundary",
         {{2, vnt::cond::rising}},
         5,
         joined({repeated(0, 4), repeated(ch2, 3)}),
         4,
         evaluated},
        {"rising edge: a level already high waits for 0 then 1",
         {{2, vnt::cond::rising}},
         5,
         joined({repeated(ch2, 6), repeated(0, 2), repeated(ch2, 2)}),
         8,
         evaluated},
        {"alternatives: channel 1 low", {{0, vnt::cond::high}, {1, vnt::cond::low}}, 0,
         joined({repeated(0b10, 3), repeated(0b00, 2)}), 3, evaluated},
        {"alternatives: channel 0 high", {{0, vnt::cond::high}, {1, vnt::cond::low}}, 0,
         joined({repeated(0b10, 3), repeated(0b11, 2)}), 3, evaluated},
        {"any change on channel 3", {{3, vnt::cond::any_change}}, 2,
         joined({repeated(0b1000, 4), repeated(0, 1)}), 4, evaluated},
        {"falling edge on channel 0", {{0, vnt::cond::falling}}, 0,
         joined({repeated(0, 2), repeated(1, 2), repeated(0, 1)}), 4, evaluated},
        {"a delay of 76 passes the pre-trigger count inside one sample", {}, 100,
         {{0, 76}, {0, 76}, {0, 1}}, 1, fired_without_conditions},
        {"the first sample's delay reaches the count", {}, 50, {{0, 76}, {0, 1}}, 0, fired_without_conditions},
        {"conditions of channels 4 and above are ignored",
         {{4, vnt::cond::high}, {5, vnt::cond::rising}, {127, vnt::cond::low_pulse}},
         10,
         repeated(0, 20),
         9,
         fired_without_conditions},
        {"a condition never met", {{1, vnt::cond::high}}, 0, repeated(0, 20), -1, evaluated},
        {"nothing is evaluated before the count", {{1, vnt::cond::high}}, 1000, repeated(0b10, 20), -1, {}},
    };

    for (const trigger_case& c : cases) {
        SCOPED_TRACE(c.name);
        vnt_core trigger(hw::model_t::pa2);
        if (!c.conditions.empty()) {
            vnt::step_t step;
            for (const auto& [channel, condition] : c.conditions)
                step.conditions.at(channel) = condition;
            // Has to come before the finder is built, because the finder copies the step then.
            trigger.steps.append(step);
        }
        printed_texts printed;
        pa2::software_trigger finder(trigger, c.pre, printed.fn());

        int first_flagged = -1;
        for (std::size_t i = 0; i < c.samples.size(); ++i) {
            const pa2::record_t record = finder.process(c.samples[i].state, c.samples[i].delay);
            EXPECT_EQ(record.word, c.samples[i].state);
            EXPECT_EQ(record.delay, c.samples[i].delay);
            if (first_flagged < 0 && record.is_trigger)
                first_flagged = static_cast<int>(i);
            // Once fired, every later record carries the flag.
            if (first_flagged >= 0) {
                EXPECT_EQ(record.is_trigger, 1) << "record " << i;
            }
        }
        EXPECT_EQ(first_flagged, c.fires_at);
        EXPECT_EQ(finder.is_triggered(), c.fires_at >= 0);
        // Comparing the whole list also shows that each text is printed once, however many records
        // follow the count.
        EXPECT_EQ(printed.texts(), c.printed);
    }
}

// The counts are 76, 152 and 153. The second record fires, so the position is 152 - 100 = 52; if
// it moved on after firing, the third record would make it 53.
TEST(Pa2SoftwareTrigger, TriggerPositionIsTheFiringSamplePastThePreTriggerCount)
{
    vnt_core trigger(hw::model_t::pa2);
    pa2::software_trigger finder(trigger, 100, {});
    EXPECT_EQ(finder.trigger_position(), 0u);
    finder.process(0, 76);
    finder.process(0, 76); // fires at sample count 152
    finder.process(0, 1);
    EXPECT_EQ(finder.trigger_position(), 52u);
}

// The step is copied when the run begins: later edits do not reach it.
TEST(Pa2SoftwareTrigger, EditsDuringTheRunDoNotReachIt)
{
    vnt_core trigger(hw::model_t::pa2);
    vnt::step_t step;
    step.conditions.at(0) = vnt::cond::high;
    trigger.steps.append(step);
    pa2::software_trigger finder(trigger, 0, {});
    trigger.steps.clear();
    // Channel 0 is low, so the copied condition is not met. Had clear() reached the finder, no
    // condition would be left and a count of 0 would fire here.
    EXPECT_EQ(finder.process(0, 1).is_trigger, 0);
    EXPECT_EQ(finder.process(1, 1).is_trigger, 1);
}

TEST(Pa2SoftwareTrigger, PulseConditionsOnItsChannelsAreRefusedWithCode5)
{
    // All four channels lie within 0 to 3; the table above has a pulse condition on channel 127
    // ignored instead. The value 200 shows that the refusal is not limited to the two pulse
    // conditions.
    const std::pair<std::size_t, std::uint8_t> refused[] = {
        {0, vnt::cond::high_pulse}, {1, vnt::cond::low_pulse}, {3, vnt::cond::high_pulse}, {2, 200}};
    for (const auto& [channel, condition] : refused) {
        SCOPED_TRACE(::testing::Message() << "channel " << channel << " condition " << int(condition));
        vnt_core trigger(hw::model_t::pa2);
        vnt::step_t step;
        step.conditions.at(channel) = condition;
        trigger.steps.append(step);
        try {
            pa2::software_trigger finder(trigger, 0, {});
            // The constructor itself must throw; without this line an accepted step would pass
            // unnoticed.
            ADD_FAILURE() << "accepted";
        } catch (const hw::exception& e) {
            EXPECT_EQ(e.code(), hw::HW_invalid_configration);
        }
    }
}

} // namespace

/*
 * Passes samples through one at a time and marks those from the trigger on. The constructor copies
 * the conditions of step 0, so later edits of the trigger do not reach a run under way. process()
 * then counts sample periods, holds the evaluation back until the pre-trigger length is reached
 * and latches on the first match. Edges are judged against the levels of the preceding call, so
 * samples must come in stream order.
 */
#include "hw/pa2/software_trigger.h"

#include "hw/exception.h"

#include <stdexcept>

namespace pa2 {

namespace {

vnt::step_t first_step(const vnt_core& trigger)
{
    try {
        return trigger.steps.size() == 0 ? vnt::step_t{} : trigger.steps.get_step(0);
    } catch (const std::out_of_range&) {
        // The list was emptied between the two calls.
        return vnt::step_t{};
    }
}

} // namespace

software_trigger::software_trigger(const vnt_core& trigger, std::uint64_t pre_trigger_samples, print_fn print)
    : pre_trigger_samples_(pre_trigger_samples), print_(std::move(print))
{
    const vnt::step_t step = first_step(trigger);
    for (std::size_t ch = 0; ch < channels; ++ch) {
        const std::uint8_t condition = step.conditions.at(ch);
        if (condition > vnt::cond::falling) {
            throw hw::exception(hw::HW_invalid_configration);
        }
        conditions_[ch] = condition;
        any_condition_ = any_condition_ || condition != vnt::cond::dont_care;
    }
}

record_t software_trigger::process(std::uint8_t state, std::uint8_t delay)
{
    // Counted before the comparison below: with 10 pre-trigger samples and delays of 1, the tenth
    // sample is the first one evaluated.
    sample_count_ += delay;
    record_t record;
    record.word = state;
    record.delay = delay;
    if (triggered_) {
        record.is_trigger = 1;
        return record;
    }
    std::array<std::uint8_t, channels> levels;
    for (std::size_t ch = 0; ch < channels; ++ch) {
        levels[ch] = static_cast<std::uint8_t>((state >> ch) & 1);
    }
    if (sample_count_ < pre_trigger_samples_) {
        // Kept during the pre-trigger phase too, so that the first evaluated sample has a real
        // predecessor for its edge conditions.
        previous_ = levels;
        return record;
    }
    // One line when the evaluation begins, not one per sample: at the
    // stream's rate a line per sample would hold the run back.
    if (!evaluating_) {
        evaluating_ = true;
        if (print_) {
            print_("after pre_trig\n");
        }
    }
    // With no condition set, the first evaluated sample fires.
    if (!any_condition_) {
        if (print_) {
            print_("Trigged!\n");
        }
        triggered_ = true;
    } else {
        // The channels are alternatives: one match is enough and ends the loop.
        for (std::size_t ch = 0; ch < channels && !triggered_; ++ch) {
            triggered_ = conditions_[ch] != vnt::cond::dont_care && meets(ch, levels[ch]);
        }
    }
    // Updated after the evaluation, because meets() compares against the old levels.
    previous_ = levels;
    if (triggered_) {
        fired_at_ = sample_count_;
        record.is_trigger = 1;
    }
    return record;
}

bool software_trigger::meets(std::size_t channel, std::uint8_t level) const
{
    const std::uint8_t before = previous_[channel];
    switch (conditions_[channel]) {
    case vnt::cond::high:
        return level == 1;
    case vnt::cond::low:
        return level == 0;
    case vnt::cond::any_change:
        return level != before;
    case vnt::cond::rising:
        return before == 0 && level == 1;
    case vnt::cond::falling:
        return before == 1 && level == 0;
    default:
        return false;
    }
}

std::uint64_t software_trigger::trigger_position() const
{
    // Firing needs a count of at least the pre-trigger length, so the difference cannot wrap:
    // fired at 130 with 100 pre-trigger samples gives 30. A result of 0 can also mean not
    // triggered yet.
    return triggered_ ? fired_at_ - pre_trigger_samples_ : 0;
}

} // namespace pa2

#pragma once

#include "features/varnet/vnt_core.h"
#include "features/varnet/vnt_step.h"
#include "hw/pa2/console.h"
#include "hw/zelvaro_capture/logic_trs.h"

#include <array>
#include <cstdint>

namespace pa2 {

using record_t = hw::logic_trs<std::uint8_t, std::uint32_t>;

// Finds the trigger in the PA2's sample stream, which carries every sample.
// It evaluates the first step of the trigger slot on channels 0 to 3 once
// the pre-trigger samples have passed: the trigger fires on the first
// evaluated sample at which any channel meets its condition (the conditions
// are alternatives), or on the first evaluated sample at all when the step
// sets none. Edge conditions compare with the sample before, also when that
// one lay in the pre-trigger part. Conditions of higher channels are
// ignored.
class software_trigger
{
public:
    // Takes a copy of step 0 (a step without conditions when the list is
    // empty): edits of the trigger during the run do not reach it. A
    // condition of 6 or more on channels 0 to 3 (a pulse, which the PA2
    // cannot see) is refused with hw::exception 5.
    software_trigger(const vnt_core& trigger, std::uint64_t pre_trigger_samples, print_fn print);

    // The record of one sample: its state and delay, flagged when the
    // trigger fired at or before it. The first evaluated sample prints
    // "after pre_trig\n"; firing without conditions prints "Trigged!\n".
    record_t process(std::uint8_t state, std::uint8_t delay);

    bool is_triggered() const { return triggered_; }
    // Samples past the pre-trigger count at the firing sample; 0 before.
    std::uint64_t trigger_position() const;

    static constexpr std::size_t channels = 4;

private:
    bool meets(std::size_t channel, std::uint8_t level) const;

    std::array<std::uint8_t, channels> conditions_{};
    bool any_condition_ = false;
    const std::uint64_t pre_trigger_samples_;
    const print_fn print_;
    std::uint64_t sample_count_ = 0;
    std::uint64_t fired_at_ = 0;
    bool triggered_ = false;
    bool evaluating_ = false;
    std::array<std::uint8_t, channels> previous_{};
};

} // namespace pa2

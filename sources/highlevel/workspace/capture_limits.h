#pragma once

// The post-trigger limit a capture start applies to a configuration: with a
// trigger the post-trigger count keeps a tenth of the samples before it;
// without one the whole capture follows the (immediate) start.

#include <cstdint>

namespace capture_limits {

// Trigger-sequence mode "A & B", which a one-trigger or no-trigger run uses.
constexpr std::uint8_t sequence_a_and_b = 3;

struct trigger_adjustment
{
    std::uint64_t post_trigger;
    std::uint8_t sequence_mode;
    // False without any trigger: such a run never repeats.
    bool may_repeat;
};

// slot_a / slot_b: the slot has a trigger (mode other than "none").
trigger_adjustment adjust_post_trigger(bool slot_a, bool slot_b, std::uint64_t samples,
                                       std::uint64_t post_trigger, std::uint8_t sequence_mode);

} // namespace capture_limits

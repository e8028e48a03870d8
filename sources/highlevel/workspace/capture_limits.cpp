/*
 * Caps the post-trigger count when a slot has a trigger, and keeps the requested sequence mode
 * only when both have one.
 */
#include "highlevel/workspace/capture_limits.h"

namespace capture_limits {

trigger_adjustment adjust_post_trigger(bool slot_a, bool slot_b, std::uint64_t samples,
                                       std::uint64_t post_trigger, std::uint8_t sequence_mode)
{
    if (!slot_a && !slot_b) {
        return {samples, sequence_a_and_b, false};
    }
    const double limit = static_cast<double>(samples) * 0.9;
    if (static_cast<double>(post_trigger) > limit) {
        // The cast drops the fraction: 1005 samples give a limit of 904.5, so a count of 1000
        // becomes 904.
        post_trigger = static_cast<std::uint64_t>(limit);
    }
    return {post_trigger, slot_a && slot_b ? sequence_mode : sequence_a_and_b, true};
}

} // namespace capture_limits

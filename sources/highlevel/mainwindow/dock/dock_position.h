#pragma once

// The post-trigger depth a trigger position gives: ratio is the pre-trigger
// share of the depth, from 0 to 1.

#include <cstdint>

namespace dock_position {

// KT and PA2: the pre-trigger count in 32-bit integers, rounded down to a
// multiple of four samples, so that a depth of whole words keeps whole words
// after the trigger.
std::uint64_t wordPostTrigger(std::uint64_t depth, double ratio);

// The other families: single-precision arithmetic.
std::uint64_t floatPostTrigger(std::uint64_t depth, double ratio);

} // namespace dock_position

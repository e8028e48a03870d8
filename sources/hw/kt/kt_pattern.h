#pragma once

#include <cstdint>
#include <vector>

namespace trs {
class manager;
}

namespace kt {

// The pattern a KT device plays, sampled from the workspace's transitions
// store: one byte per sample for samples 0 to gen_depth - 1, bit c = level of
// channel c. A gen_depth that is not a multiple of 4 is refused with
// HW_invalid_configration.
std::vector<std::uint8_t> build_pattern(const trs::manager& transitions, std::uint64_t gen_depth);

} // namespace kt

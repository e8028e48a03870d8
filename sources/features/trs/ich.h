#pragma once

#include <cstdint>

namespace trs {

// A channel number of the transitions store, counted from 0.
using ich = std::uint64_t;
// No channel (and, for a reset, every channel).
inline constexpr ich no_channel = 65535;

} // namespace trs

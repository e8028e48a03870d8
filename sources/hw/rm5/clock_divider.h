#pragma once

#include "hw/clock_divider.h"

namespace rm5 {

// The RM5 clocks: 250 MHz base with its 125 MHz alternative for sampling,
// 125 MHz for the trigger engines.
using clock_divider = hw::clock_divider;

} // namespace rm5

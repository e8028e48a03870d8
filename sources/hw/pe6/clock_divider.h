#pragma once

#include "hw/clock_divider.h"

namespace pe6 {

// The PE6 clocks divide like the RM5's: 250 MHz base with its 125 MHz
// alternative for sampling, 125 MHz for the trigger engines.
using clock_divider = hw::clock_divider;

} // namespace pe6

#pragma once

#include <cstdint>

namespace rm3 {

// Board revision of an RM3: A powers up over the I2C expander and carries
// the bus on CBUS pins, B powers up over CBUS pin 3 and carries the bus on
// FPGA lines.
enum class revision_t : std::uint8_t {
    rev_undefined = 0,
    rev_a = 1,
    rev_b = 2,
};

} // namespace rm3

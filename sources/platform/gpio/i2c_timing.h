#pragma once

#include <cstdint>

namespace vel {

// Pauses of a bit-banged I2C bus for its clock frequency: half a clock
// period between line changes, and as many clock-stretching polls as add up
// to about 100 ms of pauses.
struct i2c_timing
{
    std::uint32_t delay_us = 0;
    std::int32_t delay_ms = 0;
    std::uint32_t stretch_polls = 0;
};

// frequency_hz from 1 to 500000.
i2c_timing i2c_timing_for(std::uint32_t frequency_hz);

} // namespace vel

/*
 * Turns a clock frequency into one non-zero delay, in microseconds or milliseconds: 100000 Hz
 * gives 5 us and 20000 polls, 100 Hz gives 5 ms and 20 polls.
 */
#include "platform/gpio/i2c_timing.h"

#include "vel_cpp/utils/vel_assert.h"

namespace vel {

i2c_timing i2c_timing_for(std::uint32_t frequency_hz)
{
    // Above 500000 the half period would be 0, a zero divisor below.
    VEL_ASSERT(frequency_hz > 0 && frequency_hz <= 500000);
    i2c_timing timing;
    const std::uint32_t half_period_us = 500000 / frequency_hz;
    if (half_period_us >= 1000) {
        timing.delay_ms = static_cast<std::int32_t>(half_period_us / 1000);
        timing.stretch_polls = 100 / static_cast<std::uint32_t>(timing.delay_ms);
    } else {
        timing.delay_us = half_period_us;
        timing.stretch_polls = 100000 / half_period_us;
    }
    return timing;
}

} // namespace vel

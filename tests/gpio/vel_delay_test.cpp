/*
 * Checks which of its two arguments vel::delay obeys and what vel::i2c_timing_for derives from a
 * bus frequency. The pause tests read the steady clock around the call and assert a lower bound
 * alone, since a busy machine may wake late. The timing test runs one body over a table of
 * frequencies.
 */
#include "platform/gpio/i2c_timing.h"
#include "platform/gpio/vel_delay.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <limits>

namespace {

using clock_type = std::chrono::steady_clock;

TEST(VelDelay, MillisecondsWinOverMicroseconds)
{
    const auto began = clock_type::now();
    // The 50 microseconds would be over long before 5 ms, so choosing the wrong argument breaks
    // the bound below.
    vel::delay(50, 5);
    EXPECT_GE(clock_type::now() - began, std::chrono::milliseconds(5));
}

TEST(VelDelay, NegativeMillisecondsPauseNotAtAll)
{
    // Falling back to the microseconds would pause for over an hour here.
    vel::delay(std::numeric_limits<std::uint32_t>::max(), -1);
    vel::delay(0, 0);
    SUCCEED();
}

TEST(VelDelay, MicrosecondsWhenNoMilliseconds)
{
    const auto began = clock_type::now();
    vel::delay(2000, 0);
    EXPECT_GE(clock_type::now() - began, std::chrono::microseconds(2000));
}

struct timing_case
{
    std::uint32_t frequency_hz;
    std::uint32_t delay_us;
    std::int32_t delay_ms;
    std::uint32_t stretch_polls;
};

class I2cTiming : public ::testing::TestWithParam<timing_case>
{
};

TEST_P(I2cTiming, HalfAClockPeriodAndAbout100MsOfStretching)
{
    const auto& c = GetParam();
    const vel::i2c_timing timing = vel::i2c_timing_for(c.frequency_hz);
    EXPECT_EQ(timing.delay_us, c.delay_us);
    EXPECT_EQ(timing.delay_ms, c.delay_ms);
    EXPECT_EQ(timing.stretch_polls, c.stretch_polls);
}

// At 10000 Hz a period is 100 us, so half is 50 us, and 2000 polls of 50 us make 100 ms. At 250 Hz
// half a period is 2 ms, which is expected in the millisecond field with the microseconds at 0; 50
// polls again make 100 ms.
INSTANTIATE_TEST_SUITE_P(VelDelay, I2cTiming,
                         ::testing::Values(timing_case{10000, 50, 0, 2000}, timing_case{100000, 5, 0, 20000},
                                           timing_case{250, 0, 2, 50}));

} // namespace

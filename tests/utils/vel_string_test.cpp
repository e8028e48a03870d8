/*
 * Pins the exact text of the number and version formatters. itoa writes integers with upper-case
 * digits, ftoa writes doubles with a chosen number of decimals, and version joins its numbers with
 * a separator. ftoa answers a value it cannot write with a marker word, while itoa treats an
 * unsuitable base as a failed assertion.
 */
#include "vel_cpp/utils/vel_string.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

TEST(Itoa, WritesDigitsInTheGivenBase)
{
    EXPECT_EQ(vel::itoa<std::uint8_t>(255, 16), "FF");
    EXPECT_EQ(vel::itoa<std::uint32_t>(0, 2), "0");
    EXPECT_EQ(vel::itoa<std::uint32_t>(10, 2), "1010");
    EXPECT_EQ(vel::itoa<std::int32_t>(-42, 10), "-42");
    EXPECT_EQ(vel::itoa<std::int32_t>(42, 16), "2A");
    // The smallest value has no positive counterpart in its own type, so negating it there would
    // overflow.
    EXPECT_EQ(vel::itoa(std::numeric_limits<std::int64_t>::min(), 10), "-9223372036854775808");
    EXPECT_EQ(vel::itoa(std::numeric_limits<std::int32_t>::min(), 10), "-2147483648");
    EXPECT_EQ(vel::itoa(std::numeric_limits<std::uint64_t>::max(), 10), "18446744073709551615");
    EXPECT_EQ(vel::itoa(std::numeric_limits<std::uint64_t>::max(), 16), "FFFFFFFFFFFFFFFF");
}

TEST(ItoaDeathTest, NegativeValueOutsideBaseTenIsABrokenInvariant)
{
    // The expected text is a regular expression, hence the escaped question mark. Signed and
    // unsigned types report different conditions.
    EXPECT_DEATH(vel::itoa<std::int32_t>(-1, 16), "Assertion failed: value < 0 \\? base == 10 : base <= 16");
    EXPECT_DEATH(vel::itoa<std::uint32_t>(1, 17), "Assertion failed: base <= 16");
}

TEST(Ftoa, RoundsThenTruncatesDigits)
{
    struct Case
    {
        double value;
        std::uint64_t decimals;
        const char* text;
    };
    // Halves round away from zero, as 2.5 gives 3. 1.005 is held slightly below its decimal value,
    // so it gives 1.00.
    for (const Case& c : {
             Case{3.14159, 2, "3.14"},
             Case{-0.25, 1, "-0.3"}, // the sign survives a whole part of 0
             Case{2.5, 0, "3"},
             Case{-2.25, 1, "-2.2"}, // -2.3 is held slightly above, its digit truncates
             Case{1.005, 2, "1.00"},
             Case{0.0, 3, "0.000"},
             Case{-7.0, 0, "-7"},
             Case{123.456789, 6, "123.456789"},
             Case{2147483647.0, 0, "2147483647"},
             Case{-2147483648.0, 1, "-2147483648.0"},
         }) {
        EXPECT_EQ(vel::ftoa(c.value, c.decimals), c.text) << c.value << " with " << c.decimals;
    }
}

TEST(Ftoa, MarksValuesItCannotWrite)
{
    // The whole part has the range of a 32-bit signed integer: these two lie one step beyond the
    // limits written above.
    EXPECT_EQ(vel::ftoa(2147483648.0, 2), "OVF");
    EXPECT_EQ(vel::ftoa(-2147483649.0, 2), "OVF");
    EXPECT_EQ(vel::ftoa(std::numeric_limits<double>::infinity(), 2), "INF");
    EXPECT_EQ(vel::ftoa(-std::numeric_limits<double>::infinity(), 2), "INF");
    EXPECT_EQ(vel::ftoa(std::numeric_limits<double>::quiet_NaN(), 2), "NAN");
}

TEST(Version, TextWithAndWithoutPatch)
{
    const vel::version<std::uint8_t> version(1, 2, 3);
    EXPECT_EQ(version.to_string(".", false), "1.2");
    EXPECT_EQ(version.to_string("."), "1.2.3");

    vel::version<std::uint16_t> copy;
    EXPECT_EQ(copy.to_string("_"), "0_0_0");
    // 300 and 65535 do not fit in 8 bits, so they show that the wider type is kept through to the
    // text.
    copy = vel::version<std::uint16_t>(300, 0, 65535);
    EXPECT_EQ(copy.to_string("."), "300.0.65535");
}

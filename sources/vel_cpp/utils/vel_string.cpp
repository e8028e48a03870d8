/*
 * Formats a double by hand: special values return a fixed word, while others are rounded once,
 * split into whole part and fraction, and written digit by digit.
 */
#include "vel_cpp/utils/vel_string.h"

#include <cmath>
#include <limits>

namespace vel {

std::string ftoa(double value, std::uint64_t decimals)
{
    if (std::isnan(value))
        return "NAN";
    if (std::fabs(value) > std::numeric_limits<double>::max())
        return "INF";
    // Must come before the cast to a 32-bit integer, which is undefined for a value out of range.
    if (value > 2147483647.0 || value < -2147483648.0)
        return "OVF";

    // Rounding first lets a carry reach the whole part: 1.999 with 2 decimals becomes 2.004 and
    // gives "2.00".
    const double rounding = 0.5 / std::pow(10.0, static_cast<double>(decimals));
    value = value < 0 ? value - rounding : value + rounding;
    const auto whole = static_cast<std::int32_t>(value);

    std::string text;
    if (value > -1.0 && value < 0.0)
        text = "-"; // whole is 0 and cannot carry the sign
    text += itoa(whole, 10);
    if (decimals == 0)
        return text;

    text.push_back('.');
    double fraction = std::fabs(value - whole);
    for (std::uint64_t k = 0; k < decimals; ++k) {
        fraction *= 10.0;
        const int digit = std::min(static_cast<int>(fraction), 9);
        text.push_back(detail::digit_alphabet[digit]);
        fraction -= digit;
    }
    return text;
}

} // namespace vel

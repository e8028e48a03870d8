/*
 * Turns a number into a short text with an SI prefix, and a prefix back into its factor.
 * engineering_notation rounds the magnitude first, then picks the power of 1000, pads the mantissa
 * and puts the sign on last. Both directions share the exponent range -5 to 5, so a new prefix has
 * to be added to the two limits, the letter switch, the parser and the factor table together.
 */
#include "global/textformat/engineering_notation.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <stdexcept>

namespace {

constexpr double zero_threshold = 1e-10;
constexpr int smallest_exponent = -5;
constexpr int largest_exponent = 5;
const char* const micro_sign = "\xC2\xB5"; // U+00B5 in UTF-8

[[noreturn]] void throw_formatting_error()
{
    throw std::runtime_error("Error during formatting.");
}

// "%.6g" in the C locale, whatever locale the process runs in.
std::string format_six_significant(double mantissa)
{
    char buffer[64];
    const auto [end, error] =
        std::to_chars(buffer, buffer + sizeof(buffer), mantissa, std::chars_format::general, 6);
    if (error != std::errc())
        throw_formatting_error();
    // to_chars writes no terminating null, so the string is built from the end pointer it returns.
    return std::string(buffer, end);
}

bool only_white_space(const std::string& text)
{
    return std::all_of(text.begin(), text.end(), [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
    });
}

} // namespace

std::string bool_to_string(bool value)
{
    return value ? "true" : "false";
}

double keep_significant(double x, int digits)
{
    // The logarithm of zero is minus infinity, so zero has to leave before the scaling below.
    if (x == 0.0 || !std::isfinite(x))
        return x;
    // Scales the wanted digits in front of the point, rounds and scales back. For 1234 at 3 digits
    // the magnitude is 4 and the factor 0.1, so 123.4 rounds to 123 and comes back as 1230.
    const double magnitude = std::ceil(std::log10(std::fabs(x)));
    const double factor = std::pow(10.0, digits - magnitude);
    return std::round(x * factor) / factor;
}

si_format_result engineering_notation(double value, int digits)
{
    if (std::isinf(value))
        throw_formatting_error();

    si_format_result result;
    double rounded = 0.0; // the magnitude, NaN included, lands on zero
    if (value > zero_threshold) {
        rounded = keep_significant(value, digits);
        result.value = rounded;
    } else if (value < -zero_threshold) {
        rounded = keep_significant(-value, digits);
        result.value = -rounded;
    }
    // A very large digits can overflow the scaling factor, which leaves an infinity or NaN here
    // although the input was finite.
    if (!std::isfinite(rounded))
        throw_formatting_error();

    int exponent = 0;
    double mantissa = 0.0;
    // The prefix is chosen from the rounded value: 999.96 at 4 digits has become 1000 and shows as
    // "1.000 k", not as "1000".
    if (rounded > zero_threshold) {
        // Beyond the table (1e18 and more) the largest prefix carries a
        // mantissa of 1000 or more rather than losing its letter.
        exponent = static_cast<int>(std::clamp(std::floor(std::log10(rounded) / 3.0),
                                               double(smallest_exponent), double(largest_exponent)));
        mantissa = rounded / std::pow(10.0, 3 * exponent);
    }

    std::string text = format_six_significant(mantissa);
    // Pad with a point, then zeros, until digits significant places show.
    for (;;) {
        // The point takes up a character but is no digit, so it is added to the wanted length.
        // With 4 digits "12" grows to "12." and ends at "12.00", while "1234" already fits and
        // gets no point.
        const auto points = std::count(text.begin(), text.end(), '.');
        if (static_cast<long long>(text.size()) >= static_cast<long long>(digits) + points)
            break;
        text.push_back(points == 0 ? '.' : '0');
    }
    // The sign is added after the padding so that it does not count as a digit.
    if (value < 0.0)
        text.insert(text.begin(), '-');

    result.number = text;
    result.text = text + " " + si_prefix_format(exponent);
    result.exponent = exponent;
    return result;
}

std::string si_prefix_format(int exponent)
{
    switch (exponent) {
    case -5:
        return "f";
    case -4:
        return "p";
    case -3:
        return "n";
    case -2:
        return micro_sign;
    case -1:
        return "m";
    case 1:
        return "k";
    case 2:
        return "M";
    case 3:
        return "G";
    case 4:
        return "T";
    case 5:
        return "P";
    default:
        return std::string();
    }
}

std::string si_unit_text(const si_format_result& result, const std::string& unit)
{
    return si_unit_text(result.exponent, unit);
}

std::string si_unit_text(int exponent, const std::string& unit)
{
    return si_prefix_format(exponent) + unit;
}

int si_prefix_exponent(const std::string& prefix)
{
    if (prefix == "f")
        return -5;
    if (prefix == "p")
        return -4;
    if (prefix == "n")
        return -3;
    if (prefix == "u" || prefix == micro_sign)
        return -2;
    if (prefix == "m")
        return -1;
    // This also holds for an empty text, which therefore means no prefix.
    if (only_white_space(prefix))
        return 0;
    if (prefix == "k")
        return 1;
    if (prefix == "M")
        return 2;
    if (prefix == "G")
        return 3;
    if (prefix == "T")
        return 4;
    if (prefix == "P")
        return 5;
    throw std::runtime_error("Error! unknown prefix!");
}

double apply_si_prefix(double value, const std::string& prefix)
{
    // The table starts at the smallest exponent, so the index is the exponent plus 5: "k" gives 1
    // + 5 = 6, which is 1e3. An unknown prefix throws before the table is read.
    static const double factors[] = {1e-15, 1e-12, 1e-9, 1e-6, 1e-3, 1.0, 1e3, 1e6, 1e9, 1e12, 1e15};
    return value * factors[si_prefix_exponent(prefix) - smallest_exponent];
}

#pragma once

#include <cstdint>
#include <string>

// Engineering notation: a mantissa from 1 to below 1000 with a fixed count of
// significant digits and an SI prefix letter. Callers append the unit.
// Texts never depend on the C or user locale.

struct si_format_result
{
    std::string text;          // number, a blank, the prefix: "1.500 k"; "12.00 " for no prefix
    std::string number;        // the number alone, sign included: "1.500"
    std::int32_t exponent = 0; // power of 1000 of the prefix, -5 to 5
    double value = 0.0;        // the value at the requested significant digits
};

std::string bool_to_string(bool value);

// x rounded to digits significant digits, halves away from zero.
double keep_significant(double x, int digits);

// Magnitudes up to 1e-10 count as zero. Throws std::runtime_error
// "Error during formatting." for a number it cannot write (an infinity).
si_format_result engineering_notation(double value, int digits);

// "f", "p", "n", "µ", "m", "", "k", "M", "G", "T", "P" for -5 to 5; empty outside.
std::string si_prefix_format(int exponent);
std::string si_unit_text(const si_format_result& result, const std::string& unit);
std::string si_unit_text(int exponent, const std::string& unit);

// Exact, case-sensitive; "u" and "µ" are both micro, blanks alone mean no
// prefix. Throws std::runtime_error "Error! unknown prefix!" otherwise.
int si_prefix_exponent(const std::string& prefix);
double apply_si_prefix(double value, const std::string& prefix);

/*
 * Checks the conversion between plain numbers and texts with SI prefixes. Formatting rounds to a
 * number of significant digits, then picks a prefix; the exponent it returns counts in steps of a
 * thousand, so 1 stands for k and -2 for micro. That same exponent is what the prefix and unit
 * helpers take, and other helpers lead from a prefix back to its exponent or scale a value by it.
 * The functions keep no state between calls here, so each case stands alone.
 */
#include "global/textformat/engineering_notation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

namespace {

// The micro sign as its two UTF-8 bytes, so the comparison does not depend on how the source file
// is encoded.
const std::string micro_utf8 = "\xC2\xB5";

} // namespace

TEST(EngineeringNotation, TextNumberExponentAndValue)
{
    // The text keeps its space even when no prefix follows, as in "12.00 ". The last field is the
    // value after rounding, not the one passed in.
    struct Case
    {
        double value;
        int digits;
        std::string text;
        std::string number;
        int exponent;
        double rounded;
    };
    // 123456 with 3 digits is rounded to 123000, which is 123 with exponent 1. The two 5e-11 cases
    // count as zero, while 4.7e-10 is still written out.
    for (const Case& c : {
             Case{1500, 4, "1.500 k", "1.500", 1, 1500},
             Case{12, 4, "12.00 ", "12.00", 0, 12},
             Case{0, 3, "0.00 ", "0.00", 0, 0},
             Case{5e-11, 3, "0.00 ", "0.00", 0, 0},
             Case{-5e-11, 3, "-0.00 ", "-0.00", 0, 0}, // the sign comes from the value passed in
             Case{-0.0025, 3, "-2.50 m", "-2.50", -1, -0.0025},
             Case{999.96, 4, "1.000 k", "1.000", 1, 1000}, // rounding reaches the next prefix
             Case{2e-7, 2, "200 n", "200", -3, 2e-7},      // already three digits: no padding
             Case{123456, 3, "123 k", "123", 1, 123000},
             Case{2.5e-6, 2, "2.5 " + micro_utf8, "2.5", -2, 2.5e-6},
             Case{4.7e-10, 2, "470 p", "470", -4, 4.7e-10},
             Case{1.5e15, 3, "1.50 P", "1.50", 5, 1.5e15},
         }) {
        const si_format_result r = engineering_notation(c.value, c.digits);
        EXPECT_EQ(r.text, c.text) << c.value << " with " << c.digits;
        EXPECT_EQ(r.number, c.number) << c.value;
        EXPECT_EQ(r.exponent, c.exponent) << c.value;
        EXPECT_DOUBLE_EQ(r.value, c.rounded) << c.value;
    }
}

// From 1e18 on, the largest prefix stays and carries a larger mantissa
// instead of the text losing its prefix letter.
TEST(EngineeringNotation, ValuesBeyondTheTableKeepTheLargestPrefix)
{
    struct Case
    {
        double value;
        int digits;
        std::string text;
    };
    // The mantissa is the value over 1e15: 1e18 gives 1000, and 1e300 gives 1e285, which is
    // written in scientific form. 9.99e17 lies just below the limit and still has three digits.
    for (const Case& c : {Case{1e18, 3, "1000 P"}, Case{-2.5e20, 3, "-250000 P"}, Case{9.99e17, 3, "999 P"},
                          Case{1e300, 3, "1e+285 P"}}) {
        const si_format_result r = engineering_notation(c.value, c.digits);
        EXPECT_EQ(r.text, c.text) << c.value;
        EXPECT_EQ(r.exponent, 5) << c.value;
        EXPECT_EQ(si_unit_text(r, "Hz"), "PHz") << c.value;
    }
}

TEST(EngineeringNotation, UnwritableNumbers)
{
    for (double infinite :
         {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()}) {
        // Caught by hand instead of with EXPECT_THROW, so that the message can be compared too.
        // Reaching ADD_FAILURE means the call returned.
        try {
            engineering_notation(infinite, 4);
            ADD_FAILURE() << "no exception for " << infinite;
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "Error during formatting.");
        }
    }
    // NaN is no magnitude above the zero threshold: it reads as zero.
    EXPECT_EQ(engineering_notation(std::nan(""), 4).text, "0.000 ");
}

TEST(KeepSignificant, RoundsHalvesAwayFromZero)
{
    EXPECT_DOUBLE_EQ(keep_significant(1234.5678, 3), 1230.0);
    EXPECT_DOUBLE_EQ(keep_significant(-0.0012345, 2), -0.0012);
    // Rounding halves to the even digit would give 2 here.
    EXPECT_DOUBLE_EQ(keep_significant(2.5, 1), 3.0);
    EXPECT_DOUBLE_EQ(keep_significant(-2.5, 1), -3.0);
    // Zero has no leading digit to count from and comes back unchanged.
    EXPECT_DOUBLE_EQ(keep_significant(0.0, 3), 0.0);
}

TEST(SiPrefix, TextAndExponentBothWays)
{
    const std::string prefixes[] = {"f", "p", "n", micro_utf8, "m", "", "k", "M", "G", "T", "P"};
    for (int exponent = -5; exponent <= 5; ++exponent) {
        // Shifted by 5 to index the table: -5 is "f" at 0, 0 is the empty prefix at 5, and 5 is
        // "P" at 10.
        const std::string& prefix = prefixes[exponent + 5];
        EXPECT_EQ(si_prefix_format(exponent), prefix);
        EXPECT_EQ(si_prefix_exponent(prefix), exponent) << '"' << prefix << '"';
    }
    // Outside the table the answer is empty, the same as for exponent 0, so a caller cannot tell
    // the two apart from the text.
    EXPECT_EQ(si_prefix_format(6), "");
    EXPECT_EQ(si_prefix_format(-6), "");
    // "u" is accepted as input for micro but is not what formatting writes.
    EXPECT_EQ(si_prefix_exponent("u"), -2);
    // Blanks alone count as no prefix, though a blank before a letter is refused in the next test.
    EXPECT_EQ(si_prefix_exponent("  "), 0);
    EXPECT_EQ(si_unit_text(1, "Hz"), "kHz");
    EXPECT_EQ(si_unit_text(-2, "s"), micro_utf8 + "s");
    EXPECT_EQ(si_unit_text(engineering_notation(1500, 4), "Hz"), "kHz");
}

TEST(SiPrefix, UnknownPrefixThrows)
{
    // Matching is exact: case counts, a leading blank is not skipped, and a unit or a prefix with
    // a unit attached is unknown.
    for (const char* prefix : {" k", "g", "K", "Hz", "mm"}) {
        try {
            si_prefix_exponent(prefix);
            ADD_FAILURE() << "no exception for \"" << prefix << '"';
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "Error! unknown prefix!");
        }
    }
    EXPECT_THROW(apply_si_prefix(1.0, "x"), std::runtime_error);
}

TEST(SiPrefix, ApplyScalesByThePrefix)
{
    EXPECT_DOUBLE_EQ(apply_si_prefix(2.5, micro_utf8), 2.5e-6);
    EXPECT_DOUBLE_EQ(apply_si_prefix(2.5, "u"), 2.5e-6);
    // Case alone separates mega from milli, a factor of 1e9.
    EXPECT_DOUBLE_EQ(apply_si_prefix(3.0, "M"), 3e6);
    EXPECT_DOUBLE_EQ(apply_si_prefix(3.0, "m"), 3e-3);
    EXPECT_DOUBLE_EQ(apply_si_prefix(7.0, ""), 7.0);
    EXPECT_DOUBLE_EQ(apply_si_prefix(1.0, "f"), 1e-15);
    EXPECT_DOUBLE_EQ(apply_si_prefix(1.0, "P"), 1e15);
}

TEST(BoolToString, TrueAndFalse)
{
    EXPECT_EQ(bool_to_string(true), "true");
    EXPECT_EQ(bool_to_string(false), "false");
}

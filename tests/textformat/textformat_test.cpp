/*
 * Pins the exact texts that TextFormat produces for times, frequencies and sample counts, and the
 * values it reads back from typed text. Most tests run a table of cases through one function and
 * stream the input on failure, so a broken row can be told from the others. The parsers work on
 * the caller's string and change it, which is why the tests hand them a fresh copy and, for some,
 * check what is left in it. Out-of-range input has to end at a defined limit or a fixed fallback.
 */
#include "global/textformat/textformat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Built from the code point, so the expected texts do not depend on how the compiler reads this
// source. timeToString and the engineering texts use this sign, while formatTimeNs writes a plain
// u.
const QString micro = QString(QChar(0x00B5));

} // namespace

TEST(TextFormat, FormatTimeNsPicksTheUnitByRange)
{
    struct Case
    {
        qint64 ns;
        const char* text;
    };
    // The pairs sit on both sides of a unit change: 999 999 999 ns still prints as ms, one more
    // prints as s. The decimals (9, 6 or 3) keep single nanoseconds visible.
    for (const Case& c :
         {Case{1500000000, "1.500 000 000 s"}, Case{1000000000, "1.000 000 000 s"},
          Case{999999999, "999.999 999 ms"}, Case{1500000, "1.500 000 ms"}, Case{2500, "2.500 us"},
          Case{1000, "1.000 us"}, Case{999, "999 ns"}, Case{42, "42 ns"}, Case{0, "0 ns"}, Case{-1, "---"}}) {
        EXPECT_EQ(TextFormat::formatTimeNs(c.ns), QString::fromUtf8(c.text)) << c.ns;
    }
}

// The unit code tells how to read the value: 0 is seconds, 1 ms, 2 us, 3 ns. The printed unit
// follows the size instead, so 0.0015 with code 0 comes out in ms, where the 9 requested decimals
// are cut to 6. Precision -1 takes the full decimals of the printed unit, and trim drops trailing
// zeros.
TEST(TextFormat, FormatTime)
{
    struct Case
    {
        double value;
        int unit;
        char format;
        signed char precision;
        bool trim;
        const char* text;
    };
    const double nan = std::nan("");
    for (const Case& c : {
             Case{1.0, 1, 'f', -1, false, "1.000 000 ms"},
             Case{1.0, 1, 'f', -1, true, "1 ms"},
             Case{-5, 0, 'f', -1, false, "0 s"},         // not above -1
             Case{-0.5, 0, 'f', -1, false, "-5e+08 ns"}, // the nanosecond branch
             Case{1.0, 7, 'f', -1, false, "0 s"},        // unknown unit code
             Case{0.0, 0, 'f', 3, false, "0 s"},
             Case{nan, 0, 'f', -1, false, "0 s"},
             Case{2.5, 0, 'f', 2, false, "2.50 s"},
             Case{1.23456789, 0, 'f', 12, false, "1.234 567 890 s"}, // at most 9 decimals
             Case{12.5, 0, 'f', -1, true, "12.5 s"},
             Case{250, 2, 'f', -1, true, "250 us"},
             Case{0.0015, 0, 'f', 9, false, "1.500 000 ms"},
             Case{1.5, 3, 'f', -1, false, "1.5 ns"}, // always 'g' with 6 digits
             Case{3.0, 0, 'e', 2, false, "3.00e+00 s"},
         }) {
        // The precision is a signed char, which a stream would print as a character; the cast
        // shows its number.
        EXPECT_EQ(TextFormat::formatTime(c.value, c.unit, c.format, c.precision, c.trim),
                  QString::fromUtf8(c.text))
            << c.value << " unit " << c.unit << " precision " << int(c.precision) << " trim " << c.trim;
    }
    // 1500 samples of 1e-6 s each make 0.0015 s, printed as 1.5 ms.
    EXPECT_EQ(TextFormat::formatSamplesTime(1500, 1e-6, 'f', -1), QStringLiteral("1.500 000 ms"));
}

// Short numbers are padded on the left, to three characters for seconds and to two for ms and ns.
// Longer ones are rounded to four significant digits, so 12345.6 becomes 1.235e+04.
TEST(TextFormat, TimeToStringKeepsTheFieldWidths)
{
    EXPECT_EQ(TextFormat::timeToString(0.0), QStringLiteral("  0 s"));
    EXPECT_EQ(TextFormat::timeToString(1.5), QStringLiteral("1.5 s"));
    EXPECT_EQ(TextFormat::timeToString(12345.6), QStringLiteral("1.235e+04 s"));
    EXPECT_EQ(TextFormat::timeToString(0.001), QStringLiteral(" 1 ms"));
    EXPECT_EQ(TextFormat::timeToString(0.0123), QStringLiteral("12.3 ms"));
    EXPECT_EQ(TextFormat::timeToString(2.5e-6), QStringLiteral("2.5 ") + micro + QStringLiteral("s"));
    EXPECT_EQ(TextFormat::timeToString(-1e-9), QStringLiteral("-1 ns"));
    EXPECT_EQ(TextFormat::timeToString(5e-9), QStringLiteral(" 5 ns"));
}

TEST(TextFormat, EngineeringTexts)
{
    EXPECT_EQ(TextFormat::formatFrequency(1.5e6, -1), QStringLiteral("1.500 00 MHz"));
    EXPECT_EQ(TextFormat::formatFrequency(440, 3), QStringLiteral("440 Hz"));
    EXPECT_EQ(TextFormat::formatValue(0.0015, 4), QStringLiteral("1.500 ms"));
    EXPECT_EQ(TextFormat::formatValue(0.0015, 6), QStringLiteral("1.500 00 ms"));
    EXPECT_EQ(TextFormat::formatValue(2.5e-6, 3), QStringLiteral("2.50 ") + micro + QStringLiteral("s"));
    EXPECT_EQ(TextFormat::formatSamples(1234567, 4), QStringLiteral("1.235 MSa"));
}

// Precision -1 rounds the seconds to whole nanoseconds and prints them as formatTimeNs does, so
// 2.6e-9 becomes 3 ns and a negative count becomes dashes.
TEST(TextFormat, FormatValueInWholeNanoseconds)
{
    EXPECT_EQ(TextFormat::formatValue(1.5, -1), QStringLiteral("1.500 000 000 s"));
    EXPECT_EQ(TextFormat::formatValue(2.4e-9, -1), QStringLiteral("2 ns"));
    EXPECT_EQ(TextFormat::formatValue(2.6e-9, -1), QStringLiteral("3 ns"));
    EXPECT_EQ(TextFormat::formatValue(-0.4e-9, -1), QStringLiteral("0 ns")); // rounds half upward
    EXPECT_EQ(TextFormat::formatValue(-1e-6, -1), QStringLiteral("---"));
    // Out of the 64-bit range: clamped, never converted out of range.
    EXPECT_TRUE(TextFormat::formatValue(1e300, -1).endsWith(QStringLiteral(" s")));
    // The clamped count is still negative, hence the dashes.
    EXPECT_EQ(TextFormat::formatValue(-1e300, -1), QStringLiteral("---"));
}

// The sign must not count as a digit when grouping: -123456 has a blank after 123, but none may
// follow the minus.
TEST(TextFormat, FormatSamplesGroupsWholeCounts)
{
    struct Case
    {
        qint64 count;
        const char* text;
    };
    for (const Case& c : {Case{1234567, "1 234 567 Sa"}, Case{999, "999 Sa"}, Case{-123456, "-123 456 Sa"},
                          Case{-1234, "-1 234 Sa"}, Case{-123, "-123 Sa"}, Case{0, "0 Sa"}}) {
        EXPECT_EQ(TextFormat::formatSamples(c.count, -1), QString::fromUtf8(c.text)) << c.count;
    }
}

// The unit may lack its blank or its final s, so 10u equals 10 us and 5 m means milliseconds. A
// bare number is in seconds: 1.25e-3 gives 1 250 000 ns.
TEST(TextFormat, ParseTimeInWholeNanoseconds)
{
    struct Case
    {
        QString text;
        quint64 ns;
    };
    for (const Case& c : {
             Case{QStringLiteral("1.5 ms"), 1500000},
             Case{QStringLiteral("2s"), 2000000000},
             Case{QStringLiteral("10 us"), 10000},
             Case{QStringLiteral("10u"), 10000},
             Case{QStringLiteral("3 ") + micro + QStringLiteral("s"), 3000},
             Case{QStringLiteral("5 m"), 5000000},
             Case{QStringLiteral("7n"), 7},
             Case{QStringLiteral("1.25e-3"), 1250000},
             Case{QStringLiteral("1.5e+2 ns"), 0}, // two exponents: not a number
             // Double precision: exact where single precision gave 249 999 998 976
             // and 123 456 792.
             Case{QStringLiteral("250"), 250000000000ull},
             Case{QStringLiteral("123456789 ns"), 123456789},
             Case{QStringLiteral("18446744 s"), 18446744000000000ull},
             Case{QStringLiteral("abc"), 0},
             Case{QStringLiteral(""), 0},
         }) {
        // parseTime overwrites its argument, and the table row is const, so each case parses a
        // copy.
        QString text = c.text;
        EXPECT_EQ(TextFormat::parseTime(text), c.ns) << c.text.toStdString();
    }
}

// A negative time has no unsigned count: it reads as 0, and a count beyond
// the 64-bit range saturates, instead of an undefined conversion.
TEST(TextFormat, ParseTimeOutOfRange)
{
    for (const char* negative : {"-5ms", "-1", "-0.5 s"}) {
        QString text = QString::fromUtf8(negative);
        EXPECT_EQ(TextFormat::parseTime(text), 0u) << negative;
    }
    QString huge = QStringLiteral("1e30");
    // 1e30 s is far above the largest quint64, about 1.8e19.
    EXPECT_EQ(TextFormat::parseTime(huge), std::numeric_limits<quint64>::max());
}

// parseTime replaces the unit by an exponent in the caller's string, so 2 s is left as 2e9, the
// count in nanoseconds. A caller that still needs the typed text must keep a copy or use
// parseTimeAs, which accepts a const string.
TEST(TextFormat, ParseTimeRewritesTheCallersText)
{
    QString text = QStringLiteral("2 s");
    TextFormat::parseTime(text);
    EXPECT_EQ(text, QStringLiteral("2e9"));

    const QString kept = QStringLiteral("1.5 ms");
    // The second argument is the unit of the result, with the same codes as in formatTime; an
    // unknown code such as 4 gives 0.
    EXPECT_DOUBLE_EQ(TextFormat::parseTimeAs(kept, 0), 0.0015);
    EXPECT_EQ(kept, QStringLiteral("1.5 ms"));
    EXPECT_DOUBLE_EQ(TextFormat::parseTimeAs(kept, 1), 1.5);
    EXPECT_DOUBLE_EQ(TextFormat::parseTimeAs(kept, 2), 1500.0);
    EXPECT_DOUBLE_EQ(TextFormat::parseTimeAs(kept, 3), 1.5e6);
    EXPECT_DOUBLE_EQ(TextFormat::parseTimeAs(kept, 4), 0.0);
    EXPECT_DOUBLE_EQ(TextFormat::parseTimeAs(QStringLiteral("250"), 0), 250.0);
}

// The unit is cut off the caller's string along with the blanks around it, and the number text
// stays behind. The result is signed, so overflow saturates at either end, unlike parseTime, which
// turns negatives into 0.
TEST(TextFormat, ParseFrequency)
{
    struct Case
    {
        const char* text;
        qint64 hertz;
        const char* left;
    };
    for (const Case& c : {
             Case{"1.5 kHz", 1500, "1.5"},
             Case{"100 Hz", 100, "100"},
             Case{"1.5kHz", 0, "1.5kHz"}, // the unit needs its blank
             Case{"2e3 Hz", 2000, "2e3"},
             Case{"  3 MHz ", 3000000, "3"},
             Case{"1.2 GHz", 1200000000, "1.2"},
             Case{"junk", 0, "junk"},
             Case{"1e30 GHz", std::numeric_limits<qint64>::max(), "1e30"},
             Case{"-1e30", std::numeric_limits<qint64>::min(), "-1e30"},
         }) {
        QString text = QString::fromUtf8(c.text);
        EXPECT_EQ(TextFormat::parseFrequency(text), c.hertz) << c.text;
        EXPECT_EQ(text, QString::fromUtf8(c.left)) << c.text;
    }
}

// The bounds may come in either order and are returned sorted. Text that is not exactly two
// numbers in brackets gives 0 and -1, an empty range because high lies below low.
TEST(TextFormat, ParseRange)
{
    struct Case
    {
        const char* text;
        double low;
        double high;
    };
    for (const Case& c : {
             Case{"[ 3 ; 1 ]", 1.0, 3.0},
             Case{"[0.5;1.5]", 0.5, 1.5},
             Case{"[-2;-4]", -4.0, -2.0},
             Case{"3;1", 0.0, -1.0},
             Case{"[1;2;3]", 0.0, -1.0},
             Case{"[a;2]", 0.0, -1.0},
             Case{"[1;b]", 0.0, -1.0},
             Case{"[1;]", 0.0, -1.0},
             Case{"[]", 0.0, -1.0},
             Case{"[", 0.0, -1.0},
         }) {
        QString text = QString::fromUtf8(c.text);
        const TextFormat::ValueRange r = TextFormat::parseRange(text);
        EXPECT_DOUBLE_EQ(r.low, c.low) << c.text;
        EXPECT_DOUBLE_EQ(r.high, c.high) << c.text;
        // The blanks are removed from the caller's string too, as the first row shows.
        EXPECT_FALSE(text.contains(QLatin1Char(' '))) << c.text;
    }
}

// The bounds in seconds are divided by the sample period: 0.001 s at 1e-6 s per sample is sample
// 1000.
TEST(TextFormat, ParseToSamples)
{
    const auto r = TextFormat::parseToSamples(QStringLiteral("[0.001;0.002]"), 1e-6);
    EXPECT_EQ(r.first, 1000);
    EXPECT_EQ(r.last, 2000);

    const auto nothing = TextFormat::parseToSamples(QStringLiteral("0.001;0.002"), 1e-6);
    EXPECT_EQ(nothing.first, 0);
    // The empty range passes through unscaled; dividing its -1 by the period would give -1 000
    // 000.
    EXPECT_EQ(nothing.last, -1);

    // A zero period must not turn into an undefined conversion.
    const auto zero = TextFormat::parseToSamples(QStringLiteral("[0;2]"), 0.0);
    // A plain division would give 0/0, which is not a number, and 2/0, which is infinite. They
    // must end as 0 and the largest count.
    EXPECT_EQ(zero.first, 0);
    EXPECT_EQ(zero.last, std::numeric_limits<qint64>::max());
}

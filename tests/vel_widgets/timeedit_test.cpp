/*
 * Checks a time entry field in three respects: reading text as nanoseconds, writing a time as
 * text, and judging text while it is typed. Reading and writing are static functions tried on
 * tables of cases, and the field's own value and setTime are then checked against the same rules.
 * The rules belong together, as text the field writes must read back as the same time, whatever
 * the locale.
 */
#include "test_helpers.h"

#include "vel_widgets/custom/veltimeedit.h"

#include <QLocale>
#include <QValidator>
#include <gtest/gtest.h>

#include <limits>

TEST(TimeEntry, ReadsNumbersWithUnitsAsNanoseconds)
{
    // A number without a unit is in seconds: 2.5e-3 is 0.0025 s, or 2500000 ns. The s may be left
    // out after a prefix, so 100n equals 100ns, and a space before the unit is optional. A
    // fraction of a nanosecond is dropped, not rounded up to 1.
    const struct
    {
        QString text;
        quint64 ns;
    } cases[] = {
        {"2.5ms", 2500000},
        {"2.5 ms", 2500000},
        {"2.5e-3", 2500000},
        {"1", 1000000000},
        {"1s", 1000000000},
        {"3 s", 3000000000},
        {"10us", 10000},
        {QString::fromUtf8("10\u00b5s"), 10000},
        {QString::fromUtf8("10 \u00b5"), 10000},
        {"100n", 100},
        {"100ns", 100},
        {"1.25", 1250000000},
        {"0.5ns", 0}, // below a nanosecond
        // Exact beyond single precision, which would read 123456792.
        {"123456789ns", 123456789},
        {"16777217ns", 16777217},
        {"", 0},
        {"2.", 2000000000},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VelTimeEdit::parseNanoseconds(c.text), c.ns) << c.text.toStdString();
}

TEST(TimeEntry, OutOfRangeTextIsClampedNotWrapped)
{
    EXPECT_EQ(VelTimeEdit::parseNanoseconds("99999999999999999999s"), std::numeric_limits<quint64>::max());
    // 9999999999e9 s is about 1e19, which would still fit in 64 bits. Only the conversion to
    // nanoseconds overflows, so the limit has to be applied after scaling.
    EXPECT_EQ(VelTimeEdit::parseNanoseconds("9999999999e9"), std::numeric_limits<quint64>::max());
    // Text that is no number and negative values both end at zero, the lower limit of the unsigned
    // result.
    EXPECT_EQ(VelTimeEdit::parseNanoseconds("abc"), 0u);
    EXPECT_EQ(VelTimeEdit::parseNanoseconds("-5"), 0u);
}

// While an exponent is being typed the text is no number yet.
TEST(TimeEntry, UnfinishedExponentReadsAsNothing)
{
    EXPECT_EQ(VelTimeEdit::parseNanoseconds("7e"), 0u);
    EXPECT_EQ(VelTimeEdit::parseNanoseconds("7e-"), 0u);
    // Once the exponent is complete the text counts again: 0.007 s is 7000000 ns.
    EXPECT_EQ(VelTimeEdit::parseNanoseconds("7e-3"), 7000000u);
}

TEST(TimeEntry, ValueInTheAskedUnit)
{
    QWidget parent;
    VelTimeEdit edit(&parent);
    EXPECT_EQ(edit.accessibleName(), "VelTimeEdit");
    edit.setText(QStringLiteral("2.5 ms"));
    EXPECT_DOUBLE_EQ(edit.value(time_format_t::milliseconds), 2.5);
    EXPECT_DOUBLE_EQ(edit.value(time_format_t::seconds), 0.0025);
    EXPECT_DOUBLE_EQ(edit.value(time_format_t::microseconds), 2500.0);
    EXPECT_DOUBLE_EQ(edit.value(time_format_t::nanoseconds), 2500000.0);
    // 4 is none of the four units and gives zero instead of a number in some default unit.
    EXPECT_DOUBLE_EQ(edit.value(static_cast<time_format_t>(4)), 0.0);
}

TEST(TimeEntry, WritesTheMostReadableUnit)
{
    // The unit is the largest in which the time is at least 1, and the decimals reach down to one
    // nanosecond: nine for s, six for ms, three for us, none for ns. So 0.5 ms becomes 500.000 us
    // and 1500 ms becomes 1.500000000 s. Zero, negative times and the unknown unit 4 are written
    // as zero seconds.
    const struct
    {
        double time;
        int unit;
        const char* text;
    } cases[] = {
        {0, 0, "0.000000000 s"},    {-1, 1, "0.000000000 s"},
        {1500, 1, "1.500000000 s"}, {0.5, 1, "500.000 us"},
        {1.5, 0, "1.500000000 s"},  {2.5, 1, "2.500000 ms"},
        {3, 2, "3.000 us"},         {5, 3, "5 ns"},
        {7, 4, "0.000000000 s"},    {2500000, 3, "2.500000 ms"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(VelTimeEdit::formatTime(c.time, static_cast<time_format_t>(c.unit)).toStdString(), c.text)
            << c.time << " in unit " << c.unit;
    }
}

TEST(TimeEntry, WrittenTextReadsBackAndIgnoresTheLocale)
{
    const QLocale previous;
    // German writes a decimal comma and groups thousands with a point, so both writing and reading
    // would go wrong if they followed the default locale.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    QWidget parent;
    VelTimeEdit edit(&parent);
    edit.setTime(2.5, time_format_t::milliseconds);
    EXPECT_EQ(edit.text(), "2.500000 ms");
    EXPECT_DOUBLE_EQ(edit.value(time_format_t::milliseconds), 2.5);
    edit.setTime(3, time_format_t::microseconds);
    // The field holds 3.000 us here. Read the German way that would be three thousand
    // microseconds, 3000000 ns instead of 3000.
    EXPECT_EQ(VelTimeEdit::parseNanoseconds(edit.text()), 3000u);
    // The default locale holds for the whole process. The checks above don't stop the test when
    // they fail, so this line is still reached; an ASSERT before it could skip it and leave later
    // tests in German.
    QLocale::setDefault(previous);
}

// The validator is stricter than the parser: "2." reads as 2 s but is only a stage of typing, and
// a capital E is refused outright.
TEST(TimeEntry, ValidatorAdmitsOnlyDurations)
{
    QWidget parent;
    VelTimeEdit edit(&parent);
    const QValidator* validator = edit.validator();
    ASSERT_NE(validator, nullptr);
    const struct
    {
        QString text;
        QValidator::State state;
    } cases[] = {
        {"2.5 ms", QValidator::Acceptable},
        {"10us", QValidator::Acceptable},
        {QString::fromUtf8("10\u00b5s"), QValidator::Acceptable},
        {"2.5e-3", QValidator::Acceptable},
        {"1", QValidator::Acceptable},
        {"2.", QValidator::Intermediate},
        {"abc", QValidator::Invalid},
        {"2.5 ks", QValidator::Invalid},
        {"1E3", QValidator::Invalid},
    };
    for (const auto& c : cases) {
        // A validator may change the text it is given, so it gets a copy and the failure message
        // still shows the original.
        QString text = c.text;
        int pos = 0;
        EXPECT_EQ(validator->validate(text, pos), c.state) << c.text.toStdString();
    }
}

#include "highlevel/mainwindow/splitterview/csvexport/csv_cells.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>

namespace {

TEST(CsvCells, SeparatorSettingsMapToTheirTextsAndUnknownOnesFallBack)
{
    struct row
    {
        QString setting;
        int index;
        QString text;
    };
    const row rows[] = {
        {QStringLiteral(";"), 0, QStringLiteral(";")},
        {QStringLiteral(","), 1, QStringLiteral(",")},
        {QStringLiteral("Tabulation"), 2, QStringLiteral("\t")},
        {QStringLiteral("Space"), 3, QStringLiteral(" ")},
        // A translated name stored by an older version, or a damaged value.
        {QStringLiteral("Espace"), 0, QStringLiteral("Espace")},
        {QStringLiteral("tabulation"), 0, QStringLiteral("tabulation")},
        {QString(), 0, QStringLiteral(";")},
    };
    for (const row& r : rows) {
        EXPECT_EQ(csv_cells::separatorIndex(r.setting), r.index) << r.setting.toStdString();
        EXPECT_EQ(csv_cells::separatorText(r.setting), r.text) << r.setting.toStdString();
    }
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(csv_cells::separatorIndex(csv_cells::separatorSetting(i)), i);
    EXPECT_EQ(csv_cells::separatorSetting(7), QStringLiteral(";"));
    EXPECT_EQ(csv_cells::separatorSetting(-1), QStringLiteral(";"));
}

// Nine decimals as printf's "%0.9f" writes them in the C locale, whatever
// locale the process runs in; the comma only where asked.
TEST(CsvCells, TimesHaveNineDecimalsWhateverTheLocale)
{
    struct row
    {
        qint64 sample;
        double period;
    };
    const row rows[] = {{0, 1e-6},          {4, 1e-6},    {123456789, 4e-9}, {7, 1.0 / 3.0},
                        {1000000007, 1e-8}, {5, 2.5e-10}, {3, 1.5e-9},       {999999999999, 1e-9}};
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    const std::string saved = previous != nullptr ? previous : "C";
    for (const row& r : rows) {
        char expected[64];
        std::setlocale(LC_NUMERIC, "C");
        std::snprintf(expected, sizeof expected, "%0.9f", static_cast<double>(r.sample) * r.period);
        // A locale with a decimal comma, when the machine has one.
        std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
        QByteArray dot;
        csv_cells::appendTime(dot, r.sample, r.period, true);
        EXPECT_EQ(dot, QByteArray(expected));
        QByteArray comma;
        csv_cells::appendTime(comma, r.sample, r.period, false);
        EXPECT_EQ(comma, QByteArray(expected).replace('.', ','));
    }
    std::setlocale(LC_NUMERIC, saved.c_str());
}

// A text is written as it is but for what spreadsheets need: quotes (the
// quotes in it doubled) when it holds any of the four separators, a quote or
// a line break; a "'" before a text a spreadsheet would run as a formula; and
// inside it a "'" only after a "," or ";" or a line break where a spreadsheet
// splitting on "," or ";", not the file's own, would start a formula.
TEST(CsvCells, TextCellsAreQuotedAndGuardedOnlyWhereSpreadsheetsNeedIt)
{
    struct row
    {
        const char* text;
        const char* separator;
        const char* cell;
    };
    const row rows[] = {
        {"0x5A", ";", "0x5A"},
        {"a=b", ";", "a=b"},
        {"", ";", ""},
        {"\xc3\xa9t\xc3\xa9", ";", "\xc3\xa9t\xc3\xa9"},
        // Any of the four separators, whichever the file's: quoted only.
        {"CH A1", ";", "\"CH A1\""},
        {"CH A1", " ", "\"CH A1\""},
        {"a;b", ";", "\"a;b\""},
        {"a;b", ",", "\"a;b\""},
        {"a,b", ",", "\"a,b\""},
        {"a\tb", ";", "\"a\tb\""},
        {"a\tb", "\t", "\"a\tb\""},
        {"say \"hi\"", ";", "\"say \"\"hi\"\"\""},
        {"two\nlines", ";", "\"two\nlines\""},
        {"cr\rhere", ";", "\"cr\rhere\""},
        // Nothing after a blank or a tab.
        {"Temp -5", ";", "\"Temp -5\""},
        {"ADDR + W", ",", "\"ADDR + W\""},
        {"x @y", "\t", "\"x @y\""},
        {"Read -> 0x12", " ", "\"Read -> 0x12\""},
        {"a =b", ";", "\"a =b\""},
        {"a\t-x", ";", "\"a\t-x\""},
        // Nothing at the end, whatever the separator.
        {"x,", "\t", "\"x,\""},
        {"x;", "\t", "\"x;\""},
        {"ACK ", "\t", "\"ACK \""},
        {"lf\n", "\t", "\"lf\n\""},
        {"cr\r", "\t", "\"cr\r\""},
        {"+1,", "\t", "\"+1,\""},
        {"+1,", ";", "\"+1,\""},
        // A text a spreadsheet would run as a formula, unless it is a number.
        {"=SUM(A1:A9)", ";", "'=SUM(A1:A9)"},
        {"@cmd", ";", "'@cmd"},
        {"+ACK", ";", "'+ACK"},
        {"-x", ";", "'-x"},
        {"-", ";", "'-"},
        {"-1e", ";", "'-1e"},
        {"\tTAB", ";", "\"'\tTAB\""},
        {"\tTAB", "\t", "\"'\tTAB\""},
        {"\rCR", ";", "\"'\rCR\""},
        {"=1,2", ",", "\"'=1,2\""},
        {"-12", ";", "-12"},
        {"+3.5", ";", "+3.5"},
        {"-1,5", ";", "\"-1,5\""},
        {"-1,5", ",", "\"-1,5\""},
        {"-2e-3", ";", "-2e-3"},
        {"-.5", ";", "-.5"},
        // After the "," or ";" another reader splits at, when the field it
        // starts there is a formula (and not before a number between two).
        {"CLK,=cmd|' /C calc'!A0", ";", "\"CLK,'=cmd|' /C calc'!A0\""},
        {"CLK;=cmd", ",", "\"CLK;'=cmd\""},
        {"CLK,=cmd", " ", "\"CLK,'=cmd\""},
        {"CLK;=cmd", "\t", "\"CLK;'=cmd\""},
        {"CLK,=cmd", ",", "\"CLK,=cmd\""},
        {"CLK;=cmd", ";", "\"CLK;=cmd\""},
        {"a;\t=b", ",", "\"a;'\t=b\""},
        {"+5,=1", ";", "\"'+5,'=1\""},
        {"a,-5", ";", "\"a,'-5\""},
        {"a,-5,b", ";", "\"a,-5,b\""},
        {"a,-5\nb", ";", "\"a,-5\nb\""},
        {"a;-5,b", "\t", "\"a;'-5,b\""},
        // After a line break (after the LF of a CRLF), which ends that
        // reader's record, as after the "," or ";" it splits at.
        {"p\n@q", ";", "\"p\n'@q\""},
        {"a,\n=b", ";", "\"a,\n'=b\""},
        {"t\r\n=u", ",", "\"t\r\n'=u\""},
        {"v\r-w", "\t", "\"v\r'-w\""},
        {"a\n\tb", " ", "\"a\n'\tb\""},
        {"a\n-5,b", ";", "\"a\n-5,b\""},
        {"a\n-5,b", ",", "\"a\n'-5,b\""},
        {"a\n\"=x", ";", "\"a\n'\"\"=x\""},
        {"a\n12", ";", "\"a\n12\""},
        // One quote opens and closes a quoted part for that reader, and the
        // field goes on after it; two leave a quote at the field's start.
        {"a,\"=x", ";", "\"a,'\"\"=x\""},
        {"a,\"\"=x", ";", "\"a,\"\"\"\"=x\""},
        {"a,\"", ";", "\"a,\"\"\""},
    };
    for (const row& r : rows) {
        QByteArray out;
        csv_cells::appendText(out, QString::fromUtf8(r.text), QByteArray(r.separator));
        EXPECT_EQ(out, QByteArray(r.cell)) << "text " << r.text << " separator [" << r.separator << "]";
    }
}

TEST(CsvCells, TimeCellsAreQuotedOnlyWhereTheSeparatorMeetsTheDecimalMark)
{
    struct row
    {
        QString separator;
        bool dec_is_dot;
        QByteArray cell;
    };
    const row rows[] = {
        {QStringLiteral(";"), true, "0.000004000"},   {QStringLiteral(";"), false, "0,000004000"},
        {QStringLiteral(","), true, "0.000004000"},   {QStringLiteral(","), false, "\"0,000004000\""},
        {QStringLiteral("\t"), false, "0,000004000"},
    };
    for (const row& r : rows) {
        const csv_cells::line_format format(r.separator, 1e-6, r.dec_is_dot);
        QByteArray out("x");
        format.appendTimeCell(out, 4);
        EXPECT_EQ(out, "x" + r.cell);
    }
}

TEST(CsvCells, LevelCellsAreZeroOneOrEmpty)
{
    QByteArray out;
    for (std::uint8_t level : {0, 1, 3, 0})
        csv_cells::appendLevel(out, level);
    EXPECT_EQ(out, QByteArray("010"));
}

} // namespace

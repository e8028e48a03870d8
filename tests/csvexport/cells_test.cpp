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

// Only a cell that would break its line or column, with this separator or
// another usual one, is quoted, the quotes in it doubled; a text a
// spreadsheet would run as a formula is prefixed.
TEST(CsvCells, TextCellsAreQuotedAndGuardedOnlyWhenNeeded)
{
    struct row
    {
        const char* text;
        const char* separator;
        const char* cell;
    };
    const row rows[] = {
        {"CH A1", ";", "CH A1"},
        {"0x5A", ";", "0x5A"},
        {"a;b", ";", "\"a;b\""},
        {"a;b", ",", "\"a;b\""},
        // Quoted for a reader splitting on another separator than the file's.
        {"CLK,=cmd|' /C calc'!A0", ";", "\"CLK,'=cmd|' /C calc'!A0\""},
        {"CLK;=cmd", ",", "\"CLK;'=cmd\""},
        {"a\tb", ";", "\"a\tb\""},
        {"CLK,=cmd", " ", "\"CLK,'=cmd\""},
        // Guarded wherever a reader splitting on any separator, or on a line
        // break the quotes no longer hold, would start a cell.
        {"a =b", ";", "a '=b"},
        {"a\t-x", ";", "\"a\t'-x\""},
        {"p\n@q", ";", "\"p\n'@q\""},
        {"a,\"=x", ";", "\"a,\"\"'=x\""},
        {"a;\t=b", ",", "\"a;'\t'=b\""},
        {"+5,=1", ";", "\"'+5,'=1\""},
        {"k -12", ";", "k '-12"},
        // With tabs, a text may not end where another reader starts a field,
        // or that field would start with the tab.
        {"ACK ", "\t", "ACK '"},
        {"x,", "\t", "\"x,'\""},
        {"x,", ";", "\"x,\""},
        {"a,b", ",", "\"a,b\""},
        {"say \"hi\"", ";", "\"say \"\"hi\"\"\""},
        {"two\nlines", ";", "\"two\nlines\""},
        {"cr\rhere", ";", "\"cr\rhere\""},
        {"CH A1", " ", "\"CH A1\""},
        {"a\tb", "\t", "\"a\tb\""},
        {"=SUM(A1:A9)", ";", "'=SUM(A1:A9)"},
        {"@cmd", ";", "'@cmd"},
        {"+ACK", ";", "'+ACK"},
        {"-x", ";", "'-x"},
        {"-", ";", "'-"},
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
        {"-1e", ";", "'-1e"},
        {"a=b", ";", "a=b"},
        {"", ";", ""},
        {"\xc3\xa9t\xc3\xa9", ";", "\xc3\xa9t\xc3\xa9"},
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

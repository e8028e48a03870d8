/*
 * Checks that number formatting and parsing keep the decimal point while both the C locale and
 * Qt's default locale are German. The fixture changes these two process-wide settings before each
 * test and puts them back afterwards, so tests that run later see the old ones. One test covers
 * the formatting calls, the other the parsing calls.
 */
#include "global/textformat/engineering_notation.h"
#include "global/textformat/textformat.h"

#include <QLocale>
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <string>

// The application applies the user's locale to C number formatting; a comma
// locale must not change any number text or parse.
class CommaLocale : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A null argument only queries. The name is copied into a string because a later setlocale
        // call may overwrite the returned buffer.
        saved_c_locale_ = std::setlocale(LC_ALL, nullptr);
        c_locale_is_comma_ = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
        saved_qt_locale_ = QLocale();
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    }
    void TearDown() override
    {
        std::setlocale(LC_ALL, saved_c_locale_.c_str());
        QLocale::setDefault(saved_qt_locale_);
    }

    std::string saved_c_locale_;
    bool c_locale_is_comma_ = false;
    QLocale saved_qt_locale_;
};

TEST_F(CommaLocale, NumberTextsKeepThePoint)
{
    // The test goes on without the C locale, since the Qt default is German in either case.
    if (!c_locale_is_comma_)
        std::printf("de_DE.UTF-8 is not installed: checking under the German Qt default locale only\n");

    EXPECT_EQ(engineering_notation(1500, 4).text, "1.500 k");
    EXPECT_EQ(TextFormat::formatFrequency(1.5e6, -1), QStringLiteral("1.500 00 MHz"));
    EXPECT_EQ(TextFormat::formatTimeNs(1500000000), QStringLiteral("1.500 000 000 s"));
    EXPECT_EQ(TextFormat::formatTime(1.0, 1, 'f', -1, false), QStringLiteral("1.000 000 ms"));
    EXPECT_EQ(TextFormat::timeToString(1.5), QStringLiteral("1.5 s"));
    EXPECT_EQ(TextFormat::formatSamples(1234567, -1), QStringLiteral("1 234 567 Sa"));
}

TEST_F(CommaLocale, ParsingKeepsThePoint)
{
    QString time = QStringLiteral("1.5 ms");
    EXPECT_EQ(TextFormat::parseTime(time), 1500000u);
    QString frequency = QStringLiteral("1.5 kHz");
    EXPECT_EQ(TextFormat::parseFrequency(frequency), 1500);
    QString range = QStringLiteral("[0.5;1.5]");
    const auto r = TextFormat::parseRange(range);
    EXPECT_DOUBLE_EQ(r.low, 0.5);
    EXPECT_DOUBLE_EQ(r.high, 1.5);
}

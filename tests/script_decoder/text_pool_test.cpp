#include "features/scripting/decoder/text_pool.h"

#include <gtest/gtest.h>

using script::text_pool;

namespace {

// A text built at run time, with storage of its own as a script's text has.
QString fresh(const char* text)
{
    return QString::fromLatin1(text);
}

} // namespace

TEST(TextPool, RepeatedShortTextsShareOneStorage)
{
    text_pool pool;
    const QString first = pool.shared(fresh("0x41"));
    const QString again = pool.shared(fresh("0x41"));
    const QString other = pool.shared(fresh("0x42"));
    EXPECT_EQ(again, QStringLiteral("0x41"));
    EXPECT_TRUE(again.isSharedWith(first));
    EXPECT_EQ(other, QStringLiteral("0x42"));
    EXPECT_FALSE(other.isSharedWith(first));
    // Empty and case-differing texts are texts of their own.
    EXPECT_EQ(pool.shared(QString()), QString());
    EXPECT_EQ(pool.shared(fresh("0X41")), QStringLiteral("0X41"));
}

TEST(TextPool, LongTextsPassThroughUnkept)
{
    text_pool pool;
    const QString longest = QString(text_pool::max_length, QLatin1Char('a'));
    const QString too_long = longest + QLatin1Char('b');
    EXPECT_EQ(pool.shared(too_long), too_long);
    EXPECT_EQ(pool.size(), 0);
    EXPECT_EQ(pool.shared(longest), longest);
    EXPECT_EQ(pool.size(), 1);
}

// Ever new texts never grow the pool past its bound, and every text still
// comes back equal to what was given after the pool started over.
TEST(TextPool, StaysBoundedAndExact)
{
    text_pool pool;
    for (int i = 0; i < text_pool::max_texts * 3 + 7; ++i) {
        const QString text = QString::number(i);
        ASSERT_EQ(pool.shared(text), text);
        ASSERT_LE(pool.size(), text_pool::max_texts);
    }
    const QString kept = pool.shared(fresh("kept"));
    EXPECT_TRUE(pool.shared(fresh("kept")).isSharedWith(kept));
}

// A decoder's repeated texts mixed with ever new ones (packet contents):
// the repeated ones keep their first storage however many new texts pass,
// so stores that know texts by address see each of them once. A text left
// unused for a whole pool's worth of new texts is forgotten, and an equal
// text then comes back with storage of its own.
TEST(TextPool, RepeatedTextsOutliveOneOffTexts)
{
    text_pool pool;
    const QString hot = pool.shared(fresh("MOSI: 0x41"));
    const QString cold = pool.shared(fresh("0x7F"));
    for (int i = 0; i < text_pool::max_texts * 4; ++i) {
        const QString one_off = QStringLiteral("%1 words").arg(i);
        ASSERT_EQ(pool.shared(one_off), one_off);
        if (i % 512 == 0) {
            ASSERT_TRUE(pool.shared(fresh("MOSI: 0x41")).isSharedWith(hot)) << i;
        }
        ASSERT_LE(pool.size(), text_pool::max_texts);
    }
    const QString cold_again = pool.shared(fresh("0x7F"));
    EXPECT_EQ(cold_again, cold);
    EXPECT_FALSE(cold_again.isSharedWith(cold));
}

/*
 * Checks the record a decoder fills for each decoded item, first as a plain C++ value, then as a
 * script sees it. The early tests cover emptying the record, copying it, the letters that stand
 * for sample marks, and the metatype names. The later ones put a record or a list of records into
 * a script engine as a global, evaluate small expressions against it and compare the results.
 * Registration has to come before either the name lookups or the script conversions.
 */
#include "features/scripting/core/dec_item.h"
#include "features/scripting/core/dec_item_script.h"

#include <QScriptEngine>
#include <gtest/gtest.h>

using script::dec_item;
using sp = script::dec_item::sample_point;

TEST(DecItem, ResetClearsEverythingButTheChannelTable)
{
    dec_item item;
    item.start = 10;
    item.end = 20;
    item.channel = 3;
    item.emphasis = dec_item::emphasis_error;
    item.content = QStringList{"a", "b"};
    item.sample_pts = {12};
    item.sample_pts_types = {sp::dot};
    item.last_end = {5, 7};

    item.reset();
    EXPECT_EQ(item.start, -1);
    EXPECT_EQ(item.end, -1);
    EXPECT_EQ(item.channel, -1);
    EXPECT_EQ(item.emphasis, 0);
    EXPECT_TRUE(item.content.isEmpty());
    EXPECT_TRUE(item.sample_pts.isEmpty());
    EXPECT_TRUE(item.sample_pts_types.isEmpty());
    EXPECT_EQ(item.last_end, (std::vector<qint64>{5, 7}));

    // Overwrites the entries but keeps their number, so {5, 7} becomes {-1, -1} and a table sized
    // for two channels stays that size.
    item.reset_last_end();
    EXPECT_EQ(item.last_end, (std::vector<qint64>{-1, -1}));
}

// A decoder keeps copies of its record (items put aside while pre-decoding)
// and empties the record for the next item: the copies keep what they held.
TEST(DecItem, ResetLeavesCopiesWhole)
{
    dec_item item;
    item.content = QStringList{"a", "b"};
    item.sample_pts = {12, 14};
    item.sample_pts_types = {sp::dot, sp::one};
    // Qt lists share their data on copy until one side is changed, so the reset and the appends
    // below must detach from this copy instead of writing through to it.
    const dec_item kept = item;

    item.reset();
    item.content.append("c");
    item.sample_pts.append(20);
    item.sample_pts_types.append(sp::zero);
    EXPECT_EQ(kept.content, (QStringList{"a", "b"}));
    EXPECT_EQ(kept.sample_pts, (QList<qint64>{12, 14}));
    EXPECT_EQ(kept.sample_pts_types, (QList<sp>{sp::dot, sp::one}));
    EXPECT_EQ(item.content, (QStringList{"c"}));
    EXPECT_EQ(item.sample_pts, (QList<qint64>{20}));
}

TEST(DecItem, ScriptLettersSelectMarksAndReadBack)
{
    struct Case
    {
        const char* letter;
        int code;
        const char* given_back;
    };
    // Lower-case p and x are accepted as input but come back in upper case, so "p" gives code 2
    // and then "P".
    const Case cases[] = {{"0", 0, "0"}, {"1", 1, "1"}, {"P", 2, "P"}, {"p", 2, "P"}, {"X", 4, "X"},
                          {"x", 4, "X"}, {"U", 5, "U"}, {"D", 6, "D"}, {"R", 7, "R"}, {"L", 8, "L"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.letter);
        const auto point = script::sample_point_from_letter(QString::fromLatin1(c.letter));
        // Must be an ASSERT, because the next lines dereference the optional.
        ASSERT_TRUE(point.has_value());
        EXPECT_EQ(static_cast<int>(*point), c.code);
        EXPECT_EQ(script::sample_point_letter(*point), QString::fromLatin1(c.given_back));
    }
    // The bar has no letter of its own and reads back as a dot's letter.
    EXPECT_EQ(script::sample_point_letter(sp::bar), "P");
    // Only P and X have a lower-case form; "u" and "d" are refused. The match is on the whole
    // string, so neither a doubled letter nor a leading space gets through.
    for (const char* unknown : {"", "u", "d", "PP", " P", "2", "B"}) {
        EXPECT_FALSE(script::sample_point_from_letter(QString::fromLatin1(unknown)).has_value()) << unknown;
    }
}

TEST(DecItem, RegisteredUnderTheRuntimeNames)
{
    // QMetaType::type() knows a name only once it is registered, so this call has to precede the
    // lookups.
    script::register_dec_item_metatypes();
    const int id = qMetaTypeId<dec_item>();
    EXPECT_EQ(QMetaType::type("script::dec_item"), id);
    EXPECT_EQ(QMetaType::type("dec_item"), id);
    EXPECT_NE(QMetaType::type("QVector<dec_item>"), QMetaType::UnknownType);
    EXPECT_EQ(QMetaType::type("script::dec_item::sample_point"), qMetaTypeId<sp>());
}

// GoogleTest builds a new fixture for each test, so globals set in one engine don't reach the next
// test.
class DecItemScript : public ::testing::Test
{
protected:
    void SetUp() override { script::register_dec_item_script_types(&engine); }

    QScriptValue evaluateWith(const dec_item& item, const QString& expression)
    {
        // Each call converts the item afresh and replaces the global, so changes made by an
        // earlier expression are not carried over.
        engine.globalObject().setProperty("item", engine.toScriptValue(item));
        return engine.evaluate(expression);
    }

    QScriptEngine engine;
};

TEST_F(DecItemScript, ScriptSeesTheItemsProperties)
{
    dec_item item;
    item.channel = 2;
    item.start = 5000000000LL; // beyond 32 bits
    item.end = 5000000100LL;
    item.content = QStringList{"first", "second"};
    item.sample_pts = {5000000010LL, 5000000020LL, 5000000030LL};
    item.sample_pts_types = {sp::dot, sp::bar, sp::cross};
    item.emphasis = dec_item::emphasis_warning;

    EXPECT_EQ(evaluateWith(item, "item.channel_index").toInt32(), 2);
    // Read as a double, which holds this value exactly; toInt32() would wrap it to 705032704.
    EXPECT_EQ(evaluateWith(item, "item.start_sample_index").toNumber(), 5000000000.0);
    EXPECT_EQ(evaluateWith(item, "item.end_sample_index").toNumber(), 5000000100.0);
    // Of the two texts the script gets the first alone; an array of both would read
    // "first,second".
    EXPECT_EQ(evaluateWith(item, "item.content").toString(), "first");
    EXPECT_EQ(evaluateWith(item, "item.sample_pts.join(',')").toString(), "5000000010,5000000020,5000000030");
    EXPECT_EQ(evaluateWith(item, "item.sample_pts_types.join('')").toString(), "PPX");
    EXPECT_FALSE(evaluateWith(item, "'emphasis' in item").toBool());
}

TEST_F(DecItemScript, NoContentPropertyWithoutContent)
{
    dec_item item;
    item.channel = 0;
    item.start = 1;
    item.end = 2;
    EXPECT_FALSE(evaluateWith(item, "'content' in item").toBool());
    // Unlike the content, an empty mark list is still present, so a script can read its length
    // without testing for it first.
    EXPECT_TRUE(evaluateWith(item, "'sample_pts' in item && item.sample_pts.length == 0").toBool());
}

TEST_F(DecItemScript, ListsTravelBothWays)
{
    dec_item first;
    first.channel = 1;
    first.start = 10;
    first.end = 20;
    first.content = QStringList{"A"};
    first.sample_pts = {15};
    // A kind with its own letter survives the round trip; a bar would go out as "P", which is read
    // as a dot.
    first.sample_pts_types = {sp::up};
    dec_item second = first;
    second.start = 30;
    second.content.clear();

    engine.globalObject().setProperty("items", engine.toScriptValue(QVector<dec_item>{first, second}));
    EXPECT_EQ(engine.evaluate("items.length").toInt32(), 2);
    EXPECT_EQ(engine.evaluate("items[1].start_sample_index").toInt32(), 30);

    const auto back = qscriptvalue_cast<QVector<dec_item>>(engine.evaluate("items"));
    // Stops the test here on a wrong size, before back[0] and back[1] are indexed.
    ASSERT_EQ(back.size(), 2);
    EXPECT_EQ(back[0].channel, 1);
    EXPECT_EQ(back[0].start, 10);
    EXPECT_EQ(back[0].end, 20);
    EXPECT_EQ(back[0].content, QStringList{"A"});
    EXPECT_EQ(back[0].sample_pts, QList<qint64>{15});
    EXPECT_EQ(back[0].sample_pts_types, QList<sp>{sp::up});
    EXPECT_TRUE(back[1].content.isEmpty());

    const auto mark = qscriptvalue_cast<sp>(engine.evaluate("'x'"));
    EXPECT_EQ(mark, sp::cross);
    EXPECT_EQ(engine.toScriptValue(sp::bar).toString(), "P");
}

// Names from outside (a workspace file's marker and channel names) as the
// places that show them get them: a name a person writes as it is, a
// pathological one bounded to what can show, neither reordering the line it
// stands in; and the long texts of a message, laid out a block at a time.

#include "common/pathological_names.h"
#include "vel_widgets/controls/vel_long_text_view.h"
#include "vel_widgets/controls/vel_outside_text.h"

#include <QFont>
#include <QTextLayout>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

using namespace Vel_widgets;

namespace {

const QChar ellipsis(0x2026);

// The most UTF-16 units a shown name holds: marks included, an ellipsis and
// the isolate around it.
constexpr int most_units = 4 * name_characters + marks_per_character + 3;

} // namespace

TEST(OutsideNames, ANamePersonsWriteShowsAsItIs)
{
    const QString names[] = {
        QStringLiteral("CH 1"),
        QStringLiteral("SPI clock (main board)"),
        QString::fromUtf8(u8"\u039C\u03AD\u03C4\u03C1\u03B7\u03C3\u03B7 \u6E2C\u5B9A \U0001F642"),
        // Vietnamese written with combining marks.
        QString::fromUtf8(u8"Tie\u0302\u0301ng Vie\u0323\u0302t"),
        QString::fromUtf8(u8"\u0915\u094D\u0937\u0924\u094D\u0930\u093F\u092F"),
        // A family: four emoji joined by zero-width joiners; a flag of tags.
        QString::fromUtf8(u8"\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466"),
        QString::fromUtf8(u8"\U0001F3F4\U000E0067\U000E0062\U000E0073\U000E0063\U000E0074\U000E007F"),
        QString(name_characters, QLatin1Char('x')),
    };
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(shownName(name), name);
        EXPECT_EQ(shownName(name.toStdString()), name);
        EXPECT_EQ(isolatedName(name), name) << "no right-to-left character";
        EXPECT_EQ(editableName(name), name);
    }
    const QString hebrew = QString::fromUtf8(u8"\u05E9\u05DC\u05D5\u05DD");
    EXPECT_EQ(shownName(hebrew), hebrew);
    EXPECT_EQ(isolatedName(hebrew), QChar(0x2068) + hebrew + QChar(0x2069));
}

// Each kind keeps what a plain label of its visible characters shows, with
// an ellipsis for the rest, from a UTF-8 name as from a QString, and holds
// no more than a bounded number of units whatever the name's length.
TEST(OutsideNames, APathologicalNameKeepsWhatCanShow)
{
    for (const pathological_names::kind& kind : pathological_names::all()) {
        SCOPED_TRACE(kind.what);
        const QString shown = shownName(kind.name);
        EXPECT_EQ(shown, kind.kept + ellipsis);
        EXPECT_LE(shown.size(), most_units);
        EXPECT_EQ(shownName(kind.name.toStdString()), shown);
        EXPECT_EQ(isolatedName(kind.name.toStdString()), shown);
        EXPECT_EQ(editableName(kind.name), kind.kept);
    }
    // A name cut inside a character's bytes keeps no half of it.
    std::string name;
    for (int i = 0; i < 100000; ++i) {
        name += "\xE2\x82\xAC";
    }
    const QString shown = shownName(name, 3);
    EXPECT_EQ(shown, QString::fromUtf8(u8"\u20AC\u20AC\u20AC\u2026"));
    EXPECT_FALSE(shownName(name).contains(QChar(QChar::ReplacementCharacter)));
}

// Where the place is narrow, a character per pixel of it.
TEST(OutsideNames, ThePlaceBoundsWhatIsKept)
{
    const QString name = pathological_names::ideographs();
    EXPECT_EQ(shownName(name, 109), name.left(109) + ellipsis);
    EXPECT_EQ(shownName(QStringLiteral("SDA"), 3), QStringLiteral("SDA"));
    EXPECT_EQ(shownName(QStringLiteral("SDA"), 2), QStringLiteral("SD") + ellipsis);
}

TEST(OutsideNames, ControlsShowAsBlanksAndDirectionControlsAreLeftOut)
{
    struct row
    {
        const char* what;
        QString name;
        QString shown;
    };
    const row rows[] = {
        {"line breaks and a tab", QStringLiteral("SDA\nline\r2\tx"), QStringLiteral("SDA line 2 x")},
        {"paragraph separator", QStringLiteral("a") + QChar(0x2029) + QStringLiteral("b"),
         QStringLiteral("a b")},
        {"unclosed override", QChar(0x202E) + QStringLiteral("abc"), QStringLiteral("abc")},
        {"isolates and embeddings",
         QChar(0x2067) + QStringLiteral("ab") + QChar(0x202B) + QStringLiteral("c") + QChar(0x2069),
         QStringLiteral("abc")},
    };
    for (const row& r : rows) {
        EXPECT_EQ(shownName(r.name), r.shown) << r.what;
    }
}

// A name in a composed line ("M" + name + " " + time) leaves the time where
// it stands: right of the name, read left to right. Judged by the cursor
// positions of a laid-out line, which any font gives alike in their order.
TEST(OutsideNames, ANameReordersNothingAroundItInALine)
{
    const QString hebrew = QString::fromUtf8(u8"\u05E9\u05DC\u05D5\u05DD");
    struct row
    {
        const char* what;
        QString name;
    };
    const row rows[] = {
        {"unclosed override", QChar(0x202E) + QStringLiteral("abc")},
        {"unclosed right-to-left isolate", QChar(0x2067) + QStringLiteral("abc")},
        {"right-to-left name", hebrew},
        {"right-to-left name ending in digits", hebrew + QStringLiteral(" 12")},
    };
    const QString time = QStringLiteral(" 1.250 ms");
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        const QString shown = isolatedName(r.name);
        const QString line = QStringLiteral("M") + shown + time;
        QTextLayout layout(line, QFont());
        layout.setCacheEnabled(true);
        layout.beginLayout();
        const QTextLine text_line = layout.createLine();
        layout.endLayout();
        ASSERT_TRUE(text_line.isValid());
        const int time_start = 1 + shown.size();
        qreal name_right = text_line.cursorToX(0);
        for (int i = 1; i <= time_start; ++i) {
            name_right = std::max(name_right, text_line.cursorToX(i));
        }
        EXPECT_GE(text_line.cursorToX(time_start + 1), name_right) << "the time starts right of the name";
        for (int i = time_start + 1; i < line.size(); ++i) {
            EXPECT_LT(text_line.cursorToX(i), text_line.cursorToX(i + 1))
                << "the time reads left to right at " << i;
        }
    }
}

// A whole text keeps its characters and lines; only marks past the bound
// and direction controls go.
TEST(OutsideNames, ATamedTextKeepsItsLines)
{
    const QString text = QStringLiteral("First line\nsecond ") + QChar(0x202E) + QStringLiteral("line\n") +
                         pathological_names::stacked_marks();
    EXPECT_EQ(tamedText(text),
              QStringLiteral("First line\nsecond line\na") + QString(marks_per_character, QChar(0x0301)));
}

// The view of a long text lays out a block at a time: a line longer than a
// block is cut after a blank near the block's end, or else between two
// characters, never inside one; what the blocks hold is the text.
TEST(LongTextView, ALongLineGoesInBlocks)
{
    constexpr int block = Vel_long_text_view::block_units;
    const QString accented = QStringLiteral("e") + QChar(0x0301);
    struct row
    {
        const char* what;
        QString text;
        std::vector<int> sizes;
    };
    const row rows[] = {
        {"short lines stay", QStringLiteral("one\ntwo"), {3, 3}},
        {"no blank", QString(2 * block + 100, QLatin1Char('x')), {block, block, 100}},
        {"a blank near the end",
         QString(block - 10, QLatin1Char('x')) + QStringLiteral(" ") + QString(50, QLatin1Char('y')),
         {block - 9, 50}},
        {"a character's marks stay with it",
         QString(block - 1, QLatin1Char('x')) + accented + QStringLiteral("x"),
         {block - 1, 3}},
        {"a surrogate pair stays whole",
         QString(block - 1, QLatin1Char('x')) + QString::fromUtf8(u8"\U0001F642") + QStringLiteral("x"),
         {block - 1, 3}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        const QString blocks = Vel_long_text_view::inBlocks(r.text);
        std::vector<int> sizes;
        for (const QString& each : blocks.split(QLatin1Char('\n'))) {
            sizes.push_back(each.size());
        }
        EXPECT_EQ(sizes, r.sizes);
        QString joined = blocks;
        EXPECT_EQ(joined.remove(QLatin1Char('\n')), QString(r.text).remove(QLatin1Char('\n')));
    }
}

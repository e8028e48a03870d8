// The comment box's limit on typed and pasted text.
#include "highlevel/reports/text_edit_limit.h"

#include <QMimeData>
#include <QTest>
#include <QTextCursor>
#include <gtest/gtest.h>

namespace {

// Pastes straight through the box's own insertion, as a paste or drop does.
class Box : public TextEditLimit
{
public:
    using TextEditLimit::insertFromMimeData;
};

// The first call places both anchor and cursor, the second moves the cursor alone, so the text
// between is selected. Equal positions give a plain cursor with no selection.
void select(Box& box, int from, int to)
{
    QTextCursor cursor = box.textCursor();
    cursor.setPosition(from);
    cursor.setPosition(to, QTextCursor::KeepAnchor);
    box.setTextCursor(cursor);
}

TEST(TextEditLimit, TypingAtTheLimit)
{
    struct Case
    {
        const char* what;
        Qt::Key key;
        QString text;
        QString after;
        int cursor_after;
    };
    // Each case starts with ten characters, a limit of ten and the cursor at 10. Characters are
    // refused, but editing keys still work, and Return is let through although the text then has
    // 11 characters.
    const Case cases[] = {
        {"a letter is dropped", Qt::Key_X, QStringLiteral("x"), QStringLiteral("0123456789"), 10},
        {"a character beyond Latin-1 is dropped", Qt::Key_unknown, QString(QChar(0x4e2d)),
         QStringLiteral("0123456789"), 10},
        {"Backspace deletes", Qt::Key_Backspace, QString(), QStringLiteral("012345678"), 9},
        {"Return breaks the line", Qt::Key_Return, QStringLiteral("\r"), QStringLiteral("0123456789\n"), 11},
        {"an arrow moves the cursor", Qt::Key_Left, QString(), QStringLiteral("0123456789"), 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Box box;
        box.setPlainText(QStringLiteral("0123456789"));
        box.setMaxLength(10);
        box.moveCursor(QTextCursor::End);
        // Built by hand so that key and text can be chosen apart, as for U+4E2D, which comes with
        // no known key.
        QKeyEvent press(QEvent::KeyPress, c.key, Qt::NoModifier, c.text);
        QCoreApplication::sendEvent(&box, &press);
        EXPECT_EQ(box.toPlainText(), c.after);
        EXPECT_EQ(box.textCursor().position(), c.cursor_after);
    }
}

TEST(TextEditLimit, TypingBelowTheLimit)
{
    Box box;
    box.setMaxLength(3);
    // Six keys against a limit of three: the first three stay and the others are dropped.
    QTest::keyClicks(&box, QStringLiteral("abcdef"));
    EXPECT_EQ(box.toPlainText(), QStringLiteral("abc"));
}

TEST(TextEditLimit, PastingFillsOnlyTheRoomLeft)
{
    struct Case
    {
        const char* what;
        QString before;
        int select_from, select_to;
        QString pasted;
        QString after;
    };
    // A selection counts as free room because the paste replaces it: eight characters less two
    // selected leave six, so four of the six pasted ones fit. With twelve characters there is no
    // room, and the text is left as it is rather than cut.
    const Case cases[] = {
        {"two selected of eight", QStringLiteral("abcdefgh"), 2, 4, QStringLiteral("123456"),
         QStringLiteral("ab1234efgh")},
        {"room for all", QStringLiteral("abc"), 3, 3, QStringLiteral("123"), QStringLiteral("abc123")},
        {"already longer than the limit", QStringLiteral("abcdefghijkl"), 12, 12, QStringLiteral("1"),
         QStringLiteral("abcdefghijkl")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Box box;
        // The limit first: setMaxLength would cut a longer text.
        box.setMaxLength(10);
        box.setPlainText(c.before);
        select(box, c.select_from, c.select_to);
        QMimeData data;
        data.setText(c.pasted);
        // Both forms are offered, so the limit has to hold whichever one the box takes.
        data.setHtml(QStringLiteral("<b>%1</b>").arg(c.pasted));
        box.insertFromMimeData(&data);
        EXPECT_EQ(box.toPlainText(), c.after);
    }
}

TEST(TextEditLimit, ACutPasteDropsItsHtml)
{
    Box box;
    // Without rich text the bold would be lost in any case, and the last check would prove
    // nothing.
    box.setAcceptRichText(true);
    box.setMaxLength(4);
    QMimeData data;
    data.setText(QStringLiteral("123456"));
    data.setHtml(QStringLiteral("<b>123456</b>"));
    box.insertFromMimeData(&data);
    EXPECT_EQ(box.toPlainText(), QStringLiteral("1234"));
    EXPECT_FALSE(box.toHtml().contains(QLatin1String("font-weight:600")));
}

TEST(TextEditLimit, SettingTheLimit)
{
    Box box;
    box.setPlainText(QStringLiteral("abcdefghijkl"));
    box.setMaxLength(5);
    EXPECT_EQ(box.toPlainText(), QStringLiteral("abcde"));
    EXPECT_EQ(box.maxLength(), 5);
    // setPlainText itself is not held to the limit of 5, so the full text is back before the limit
    // changes.
    box.setPlainText(QStringLiteral("abcdefghijkl"));
    // Zero means no limit, not an empty box: all twelve characters stay.
    box.setMaxLength(0);
    EXPECT_EQ(box.toPlainText(), QStringLiteral("abcdefghijkl"));
    EXPECT_EQ(box.property("maxLength").toInt(), 0);
}

} // namespace

/*
 * Pins down how a cursor position compares, prints and travels through a QDataStream. Order goes
 * by row first, then column, and a negative row or column makes a position invalid without
 * changing how it compares. The stream form is a zero byte followed by row and column; a read that
 * finds another first byte, or too few bytes, ends at the origin.
 */
#include "highlevel/mainwindow/logview/terminallog/cursor_pos.h"

#include <QBuffer>
#include <QDataStream>
#include <QDebug>

#include <gtest/gtest.h>

TEST(CursorPos, OrderIsByRowThenColumn)
{
    struct row
    {
        CursorPos a;
        CursorPos b;
        bool less;
        bool equal;
    };
    const row rows[] = {
        {{1, 9}, {2, 0}, true, false}, {{2, 0}, {1, 9}, false, false},  {{3, 4}, {3, 5}, true, false},
        {{3, 5}, {3, 5}, false, true}, {{-1, -1}, {0, 0}, true, false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message()
                     << r.a.row << ',' << r.a.column << " vs " << r.b.row << ',' << r.b.column);
        EXPECT_EQ(r.a < r.b, r.less);
        EXPECT_EQ(r.a == r.b, r.equal);
        EXPECT_EQ(r.a != r.b, !r.equal);
        // The remaining operators are worked out from the two flags, so the six cannot disagree:
        // for 3,5 against itself <= and >= hold, < and > do not.
        EXPECT_EQ(r.a <= r.b, r.less || r.equal);
        EXPECT_EQ(r.a >= r.b, !r.less);
        EXPECT_EQ(r.a > r.b, !r.less && !r.equal);
    }
    EXPECT_TRUE(CursorPos(-1, 0).is_invalid());
    EXPECT_TRUE(CursorPos(0, -1).is_invalid());
    EXPECT_FALSE(CursorPos(0, 0).is_invalid());
    CursorPos p(7, 8);
    p.reset();
    EXPECT_EQ(p, CursorPos(0, 0));
    p.set(-2, 3);
    EXPECT_EQ(p, CursorPos(-2, 3));
}

TEST(CursorPos, StreamsAsAZeroByteThenRowAndColumn)
{
    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out << CursorPos(0x01020304, -2);
    }
    // QDataStream writes big-endian by default, and -2 as a 32-bit two's complement number is
    // fffffffe.
    EXPECT_EQ(bytes, QByteArray::fromHex("00"
                                         "01020304"
                                         "fffffffe"));

    QDataStream in(bytes);
    CursorPos back(9, 9);
    in >> back;
    EXPECT_EQ(back, CursorPos(0x01020304, -2));
    EXPECT_TRUE(in.atEnd());
}

TEST(CursorPos, AnotherFirstByteOrAShortStreamReadsTheOrigin)
{
    struct row
    {
        const char* what;
        QByteArray bytes;
        // A wrong first byte ends the read there, with the eight bytes after it left in the
        // stream; the cut one takes 1 + 4 = 5 before it runs out.
        int consumed;
    };
    const row rows[] = {
        {"version 1",
         QByteArray::fromHex("01"
                             "00000005"
                             "00000006"),
         1},
        {"version -1",
         QByteArray::fromHex("ff"
                             "00000005"
                             "00000006"),
         1},
        {"cut after the row",
         QByteArray::fromHex("00"
                             "00000005"),
         5},
        {"empty", QByteArray(), 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        QBuffer buffer;
        buffer.setData(r.bytes);
        ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
        QDataStream in(&buffer);
        CursorPos read(5, 6);
        in >> read;
        EXPECT_EQ(read, CursorPos(0, 0));
        EXPECT_EQ(buffer.pos(), r.consumed);
    }
}

TEST(CursorPos, DebugForm)
{
    QString text;
    QDebug(&text) << CursorPos(12, -3);
    // QDebug may leave a trailing space, hence trimmed().
    EXPECT_EQ(text.trimmed(), QStringLiteral("CursorPos(12, -3)"));
}

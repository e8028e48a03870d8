#include "highlevel/mainwindow/splitterview/hexview/hexviewarea.h"

#include "common/event_counter.h"
#include "common/wait_serving_events.h"
#include "features/item_models/hex_data_model.h"
#include "features/views_storage/hex_datastorage.h"

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// A dump over its own store; byte i holds the value of `values`, or i.
class HexArea : public ::testing::Test
{
protected:
    void fill(int count, const std::vector<quint8>& values = {})
    {
        for (int i = 0; i < count; ++i) {
            const quint8 byte = i < static_cast<int>(values.size()) ? values[static_cast<std::size_t>(i)]
                                                                    : static_cast<quint8>(i);
            storage.append(1, byte, i % 3, 100 * i, 100 * i + 50);
        }
        ASSERT_TRUE(test_wait::until_serving_events([&] { return model.rowCount() == count; }));
        area.setModel(&model);
    }
    // A viewport of exactly `rows` whole lines, no scroll bars in the way.
    void show_rows(int rows)
    {
        area.setFrameShape(QFrame::NoFrame);
        area.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        area.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        area.resize(900, rows * area.lineHeight() + 4 + area.lineHeight() / 2);
        area.show();
        area.adjust();
        ASSERT_EQ(area.rowsPerPage(), rows);
    }

    HexDatastorage storage;
    HexDataModel model{&storage};
    HexViewArea area{nullptr};
};

TEST_F(HexArea, AddressDigitsFollowTheSizeAndTheMinimum)
{
    fill(100);
    EXPECT_EQ(area.addressDigits(), 4);
    area.setAddressWidth(5);
    EXPECT_EQ(area.addressDigits(), 5);
    area.setAddressWidth(4);
    for (int i = 100; i < 70000; ++i)
        storage.append(1, 0, 0, i, i);
    ASSERT_TRUE(test_wait::until_serving_events([&] { return model.rowCount() == 70000; }));
    EXPECT_EQ(area.addressDigits(), 5);
}

// The byte that needs one more address digit widens the address column of
// the lines shown, though it lands far after them.
TEST_F(HexArea, AnAppendedByteThatNeedsAnotherAddressDigitWidensTheColumn)
{
    fill(65536);
    show_rows(5);
    QSignalSpy widths(&area, &HexViewArea::changeWidth);
    area.adjust();
    ASSERT_EQ(widths.count(), 1);
    const QImage before = area.viewport()->grab().toImage();
    storage.append(1, 0, 0, 6553600, 6553650);
    ASSERT_TRUE(test_wait::until_serving_events([&] { return widths.count() == 2; }));
    EXPECT_EQ(widths.at(1).at(0).toInt() - widths.at(0).at(0).toInt(), area.charWidth());
    QCoreApplication::sendPostedEvents();
    EXPECT_NE(area.viewport()->grab().toImage(), before);
}

TEST_F(HexArea, SkippedBytesShiftTheLinesAndTheLastScrollStepShowsOneEmptyLine)
{
    fill(100);
    show_rows(5);
    area.setSkipBytes(3);
    EXPECT_EQ(area.firstShown(), 3);
    EXPECT_EQ(area.dataAt(area.firstShown() + 16, area.firstShown() + 16).at(0), char(19));
    area.setSkipBytes(0);
    // 100 bytes are 7 lines (the last one has 4 bytes) plus the empty line
    // that follows them: with 5 rows the top line goes down to line 3.
    EXPECT_EQ(area.verticalScrollBar()->maximum(), 3);
    area.verticalScrollBar()->setValue(3);
    EXPECT_EQ(area.firstShown(), 48);
    EXPECT_EQ(area.lastShown(), 99);
    // Lines 3 to 6 hold bytes 48 to 99, line 7 nothing.
    EXPECT_EQ(area.dataAt(area.firstShown(), 200).size(), 52);
}

TEST_F(HexArea, ASmallDumpDoesNotScroll)
{
    fill(20);
    show_rows(5);
    EXPECT_EQ(area.verticalScrollBar()->maximum(), 0);
}

TEST_F(HexArea, ABurstOfInsertionsRefreshesAtOnceAndOnceMore)
{
    fill(10);
    QSignalSpy refreshed(&area, &HexViewArea::dataRefreshed);
    area.updateData(); // idle, nothing pending
    for (int i = 0; i < 10; ++i)
        area.onRowsInserted(QModelIndex(), i, i);
    EXPECT_EQ(refreshed.count(), 1);
    ASSERT_TRUE(test_wait::until_serving_events([&] { return refreshed.count() >= 2; }));
    EXPECT_EQ(refreshed.count(), 2);
}

// Bytes that land on the drawn lines are drawn at once; bytes appended after
// them grow the scroll range but cost no repaint of the dump.
TEST_F(HexArea, BytesAppendedToTheDrawnLinesShowAndLaterOnesCostNoRepaint)
{
    fill(20);
    show_rows(5);
    ASSERT_TRUE(test_wait::until_serving_events([&] { return area.isVisible(); }));
    const QImage before = area.viewport()->grab().toImage();
    event_counter counter(*area.viewport(), QEvent::Paint);
    const auto append = [&](int from, int to) {
        for (int i = from; i < to; ++i)
            storage.append(1, 0xEE, 0, 100 * i, 100 * i + 50);
    };
    // Into the part-filled second line.
    append(20, 23);
    ASSERT_TRUE(test_wait::until_serving_events([&] { return counter.count > 0 && model.rowCount() == 23; }));
    ASSERT_TRUE(test_wait::until_serving_events([&] { return area.lastShown() == 22; }));
    EXPECT_NE(area.viewport()->grab().toImage(), before);

    // 400 bytes: 26 lines (with the empty one), of which 5 show.
    append(23, 400);
    ASSERT_TRUE(test_wait::until_serving_events([&] { return area.verticalScrollBar()->maximum() == 22; }));
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    const int paints = counter.count;
    const QImage full = area.viewport()->grab().toImage();
    counter.count = 0;
    append(400, 450);
    ASSERT_TRUE(test_wait::until_serving_events([&] { return area.verticalScrollBar()->maximum() == 25; }));
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(counter.count, 0);
    EXPECT_GT(paints, 0);
    EXPECT_EQ(area.viewport()->grab().toImage(), full);
}

TEST_F(HexArea, SelectAllThenCopyGivesLinesOf32Digits)
{
    fill(100);
    show_rows(5);
    QTest::mouseClick(area.viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(area.charWidth() * 10, area.headerHeight() + area.lineHeight() + 3));
    const qint64 cursor = area.cursorPosition();
    ASSERT_GT(cursor, 0);
    QTest::keyClick(&area, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(area.selectionStart(), 0);
    EXPECT_EQ(area.selectionEnd(), 99);
    EXPECT_EQ(area.cursorPosition(), cursor);
    QTest::keyClick(&area, Qt::Key_C, Qt::ControlModifier);
    const QStringList lines = QApplication::clipboard()->text().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 7);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(lines.at(i).size(), 32);
    EXPECT_EQ(lines.at(6), QStringLiteral("60616263"));
    EXPECT_TRUE(lines.at(0).startsWith(QStringLiteral("000102")));
}

TEST_F(HexArea, MenuCopiesAreLaidOutLikeTheDump)
{
    fill(100);
    area.search(QStringLiteral("12131415"));
    ASSERT_EQ(area.selectionStart(), 0x12);
    ASSERT_EQ(area.selectionEnd(), 0x15);
    const QString hex = QStringLiteral("      ") + QStringLiteral(" 12 13 14 15");
    EXPECT_EQ(area.selectionToReadableString(0), QStringLiteral("0010 | ") + hex.leftJustified(42) + "\n");
    EXPECT_EQ(area.selectionToReadableString(1), QStringLiteral("0010 |   ....") + QString(8, ' ') + "\n");
    area.setAddressArea(false);
    EXPECT_EQ(area.selectionToReadableString(2), hex.leftJustified(42) + QStringLiteral(" | ") +
                                                     QStringLiteral("  ....").leftJustified(14) + "\n");
}

TEST_F(HexArea, KeysMoveTheCursorByNibblesAndLines)
{
    fill(100);
    show_rows(5);
    area.search(QStringLiteral("05"));
    ASSERT_EQ(area.cursorPosition(), 10);
    QTest::keyClick(&area, Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(area.cursorPosition(), 11);
    EXPECT_EQ(area.selectionEnd(), 5);
    QTest::keyClick(&area, Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(area.selectionEnd(), 6);
    area.setBytesPerLine(24);
    area.search(QStringLiteral("1e")); // byte 30
    QTest::keyClick(&area, Qt::Key_End);
    EXPECT_EQ(area.cursorPosition(), 2 * 47 + 1);
    EXPECT_EQ(area.selectionStart(), 47);
    EXPECT_EQ(area.selectionEnd(), 47);
}

struct byte_search_case
{
    const char* text;
    std::vector<quint8> data;
    int found_byte; // -1: none
    int selected;   // bytes the match selects
};

TEST_F(HexArea, SearchMatchesDigitPairsAndALastHighDigit)
{
    const byte_search_case cases[] = {
        {"a1b", {0x00, 0xa1, 0xc0, 0xa1, 0xb7}, 3, 2},
        {"A1B", {0xa1, 0xbf}, 0, 2},
        {"a1", {0x00, 0x00, 0xa1}, 2, 1},
        {"ff00", {0xff, 0x01, 0xff, 0x00}, 2, 2},
        {"zz", {0x7a, 0x7a}, -1, 0},
        {"77", {0x00, 0x01}, -1, 0},
    };
    for (const byte_search_case& c : cases) {
        SCOPED_TRACE(c.text);
        HexDatastorage store;
        HexDataModel m{&store};
        for (std::size_t i = 0; i < c.data.size(); ++i)
            store.append(1, c.data[i], 0, static_cast<qint64>(i), static_cast<qint64>(i));
        ASSERT_TRUE(test_wait::until_serving_events([&] { return m.rowCount() == int(c.data.size()); }));
        HexViewArea a(nullptr);
        a.setModel(&m);
        QSignalSpy found(&a, &HexViewArea::findAt);
        QSignalSpy enabled(&a, &HexViewArea::enableButton);
        a.search(QString::fromLatin1(c.text));
        ASSERT_EQ(found.count(), 1);
        EXPECT_EQ(found.at(0).at(0).toInt(), c.found_byte < 0 ? -1 : 2 * c.found_byte);
        ASSERT_EQ(enabled.count(), 1);
        EXPECT_EQ(enabled.at(0).at(0).toBool(), c.found_byte >= 0);
        if (c.found_byte >= 0) {
            EXPECT_EQ(a.selectionStart(), c.found_byte);
            EXPECT_EQ(a.selectionEnd(), c.found_byte + c.selected - 1);
        } else {
            // Nothing selected, the cursor on byte 0.
            EXPECT_EQ(a.selectionStart(), -1);
            EXPECT_EQ(a.selectionEnd(), -1);
            EXPECT_EQ(a.cursorPosition(), 0);
        }
    }
}

TEST_F(HexArea, PreviousAndNextWrapAround)
{
    std::vector<quint8> values(100, 0);
    for (int at : {10, 40, 70})
        values[static_cast<std::size_t>(at)] = 0x5a;
    fill(100, values);
    QSignalSpy found(&area, &HexViewArea::findAt);
    area.search(QStringLiteral("5a"));
    area.searchNext();
    ASSERT_EQ(area.searchPosition(), 40);
    std::vector<int> seen;
    for (int i = 0; i < 3; ++i) {
        area.searchPrev();
        seen.push_back(area.searchPosition());
    }
    EXPECT_EQ(seen, (std::vector<int>{10, 70, 40}));
    std::vector<int> forward;
    for (int i = 0; i < 3; ++i) {
        area.searchNext();
        forward.push_back(area.searchPosition());
    }
    EXPECT_EQ(forward, (std::vector<int>{70, 10, 40}));
    EXPECT_EQ(found.last().at(0).toInt(), 80);
    // The same text again keeps the position; an empty one ends the search.
    area.search(QStringLiteral("5a"));
    EXPECT_EQ(area.searchPosition(), 40);
    area.search(QString());
    EXPECT_EQ(area.searchPosition(), -1);
    EXPECT_EQ(found.last().at(0).toInt(), -1);
}

// The search reads the bytes a block at a time: forwards in blocks of
// starts from the first row, backwards from the last start a match can have.
// Each match here lies across an edge of one of those blocks, at the start or
// at the very end of the data; every search must find it, in both directions.
TEST_F(HexArea, MatchesAcrossTheEdgesOfTheBlocksReadAreFoundBothWays)
{
    constexpr int block = HexViewArea::search_block;
    constexpr int size = 2 * block + 64;
    constexpr int last_start = size - 4; // of a four-byte match
    struct edge_case
    {
        const char* text;
        int at;
        std::vector<quint8> bytes;
    };
    // Forward blocks start at rows 0, block and 2 * block; backward ones end
    // at rows last_start, last_start - block and last_start - 2 * block.
    const edge_case cases[] = {
        {"a0b0c0d0", block - 1, {0xa0, 0xb0, 0xc0, 0xd0}},
        {"a1b1c1d1", 2 * block - 3, {0xa1, 0xb1, 0xc1, 0xd1}},
        {"a2b2c2d2", last_start - block, {0xa2, 0xb2, 0xc2, 0xd2}},
        {"a3b3c3d3", last_start - 2 * block, {0xa3, 0xb3, 0xc3, 0xd3}},
        {"a4b4c4d4", 0, {0xa4, 0xb4, 0xc4, 0xd4}},
        {"a5b5c5d", last_start, {0xa5, 0xb5, 0xc5, 0xd9}},
    };
    std::vector<quint8> values(size, 0);
    for (const edge_case& c : cases)
        std::copy(c.bytes.begin(), c.bytes.end(), values.begin() + c.at);
    fill(size, values);
    for (const edge_case& c : cases) {
        SCOPED_TRACE(c.text);
        area.search(QString::fromLatin1(c.text));
        ASSERT_EQ(area.searchPosition(), c.at);
        EXPECT_EQ(area.selectionStart(), c.at);
        EXPECT_EQ(area.selectionEnd(), c.at + 3);
        // The only match: from it both ways the search wraps around to it.
        area.searchNext();
        EXPECT_EQ(area.searchPosition(), c.at);
        area.searchPrev();
        EXPECT_EQ(area.searchPosition(), c.at);
    }
}

TEST_F(HexArea, DoubleClickShowsTheByteUnderTheMouse)
{
    fill(100);
    show_rows(5);
    QSignalSpy shown(&area, &HexViewArea::showSignals);
    // The high digit of the third byte on the second line (byte 18), with
    // four address digits before the hex column.
    const int cw = area.charWidth();
    const int hex_x = 4 * cw + cw / 2 + cw;
    const int x = hex_x + cw / 2 + 6 * cw + 1;
    const int y = area.headerHeight() + area.lineHeight() + 4;
    ASSERT_EQ(area.cursorPosAt(QPoint(x, y)), 2 * 18);
    QTest::mouseDClick(area.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(x, y));
    ASSERT_EQ(shown.count(), 1);
    EXPECT_EQ(shown.at(0).at(0).toInt(), 18 % 3);
    EXPECT_EQ(shown.at(0).at(1).toLongLong(), 1800);
    EXPECT_EQ(shown.at(0).at(2).toLongLong(), 1850);
}

} // namespace

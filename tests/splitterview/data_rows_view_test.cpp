#include "panel_fixture.h"

#include "highlevel/mainwindow/splitterview/packetviewtable.h"
#include "highlevel/mainwindow/splitterview/packetviewwidget.h"
#include "highlevel/mainwindow/splitterview/rawviewtable.h"
#include "highlevel/mainwindow/splitterview/rawviewwidget.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>

using namespace panel_test;

namespace {

// The pages' own row view driven as a user does: the mouse on the visible
// rows, the keys to the widget that has the focus.
class RowsView : public fixture
{
protected:
    void SetUp() override
    {
        fixture::SetUp();
        add_decoder(ws);
    }

    // The rows of the selection, in order.
    static QList<int> selectedRows(const QAbstractItemView& view)
    {
        QList<int> rows;
        for (const QModelIndex& index : view.selectionModel()->selectedRows())
            rows << index.row();
        std::sort(rows.begin(), rows.end());
        return rows;
    }
    static bool fullyShown(const QAbstractItemView& view, const QModelIndex& index)
    {
        const QRect rect = view.visualRect(index);
        return rect.isValid() && view.viewport()->rect().contains(QRect(0, rect.top(), 1, rect.height()));
    }

    Workspace ws{kt4_demo, nullptr};
};

// A click selects its row and shows it in the waveform view; the cursor
// keys move the current row, the selection with it, and scroll it into
// view. Up, Down, Page Up and Page Down show the row they reach in the
// waveform view, Home and End only move.
TEST_F(RowsView, AClickSelectsARowAndTheKeysMoveItIntoView)
{
    constexpr int rows = 300;
    RawDatastorage& store = ws.get_device()->get_raw_storage();
    for (int i = 0; i < rows; ++i)
        store.append(test_source, i % 4, 10 * i, 10 * i + 5, QStringLiteral("line %1").arg(i));
    RawViewWidget page(nullptr);
    show_page(page, ws, {300, 400});
    RawDataModel* model = ws.get_views()->get_raw_model();
    ASSERT_TRUE(rows_reach(model, rows));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    RawViewTable* table = page.table();
    ASSERT_TRUE(
        test_wait::until_serving_events([&] { return table->visualRect(model->index(2, 0)).isValid(); }));
    QSignalSpy highlighted(ws.get_ui(), &Workspace_UI::highlightDecoderItems);
    const auto highlightedStart = [&] {
        const auto items = highlighted.last().at(0).value<QList<light_packet_t>>();
        return items.size() == 1 ? items.at(0).start_sample : -1;
    };

    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier,
                      table->visualRect(model->index(2, 0)).center());
    EXPECT_EQ(selectedRows(*table), QList<int>{2});
    EXPECT_EQ(table->currentIndex().row(), 2);
    ASSERT_EQ(highlighted.count(), 1);
    EXPECT_EQ(highlightedStart(), 20);
    ASSERT_EQ(QApplication::focusWidget(), table);

    const int page_rows = table->viewport()->height() / table->rowHeight();
    ASSERT_GT(page_rows, 2);
    struct key_step
    {
        Qt::Key key;
        int row;
        bool shown_in_waveform;
    };
    const key_step steps[] = {
        {Qt::Key_Down, 3, true},
        {Qt::Key_PageDown, 3 + page_rows, true},
        {Qt::Key_End, rows - 1, false},
        {Qt::Key_Down, rows - 1, true}, // stays on the last row
        {Qt::Key_PageUp, rows - 1 - page_rows, true},
        {Qt::Key_Home, 0, false},
        {Qt::Key_Up, 0, true},
    };
    for (const key_step& step : steps) {
        SCOPED_TRACE(QTest::toString(QKeySequence(step.key)));
        highlighted.clear();
        QTest::keyClick(QApplication::focusWidget(), step.key);
        const QModelIndex current = table->currentIndex();
        EXPECT_EQ(current.row(), step.row);
        EXPECT_EQ(selectedRows(*table), QList<int>{step.row});
        EXPECT_TRUE(fullyShown(*table, current));
        ASSERT_EQ(highlighted.count(), step.shown_in_waveform ? 1 : 0);
        if (step.shown_in_waveform) {
            EXPECT_EQ(highlightedStart(), 10 * step.row);
        }
    }
}

// A packet's branch indicator expands and collapses it without selecting
// it; Right expands the current packet, then goes to its first field; Left
// goes from a field to its packet, then collapses it; + and - expand and
// collapse.
TEST_F(RowsView, BranchClicksAndKeysExpandAndCollapsePackets)
{
    PacketStorage& store = ws.get_device()->get_packet_storage();
    for (int i = 0; i < 3; ++i) {
        store.append(test_source, true, 1, 100 * i, 100 * i + 50, QStringLiteral("Frame %1").arg(i),
                     QStringLiteral("x"), Qt::darkBlue, Qt::yellow);
        for (int f = 0; f < 2; ++f)
            store.append(test_source, false, 1, 100 * i + 10 * f, 100 * i + 10 * f + 5,
                         QStringLiteral("field %1").arg(f), QStringLiteral("v"), Qt::white, Qt::white);
    }
    PacketViewWidget page(nullptr);
    show_page(page, ws, {408, 300});
    PacketTreeModel* model = ws.get_views()->get_packet_model();
    ASSERT_TRUE(test_wait::until_serving_events(
        [&] { return model->rowCount() == 3 && model->rowCount(model->index(2, 0)) == 2; }));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    PacketViewTable* table = page.table();
    const QModelIndex first = model->index(0, 0);
    const QModelIndex second = model->index(1, 0);
    ASSERT_TRUE(test_wait::until_serving_events([&] { return table->visualRect(second).isValid(); }));
    table->collapseAll();

    // The indicator lies left of the row's first cell.
    const auto indicator = [&](const QModelIndex& row) {
        const QRect cell = table->visualRect(row);
        return QPoint(cell.left() - table->indentation() / 2, cell.center().y());
    };
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, indicator(second));
    EXPECT_TRUE(table->isExpanded(second));
    EXPECT_TRUE(table->selectionModel()->selectedRows().isEmpty());
    // The fields show under their packet, the next packet below them.
    EXPECT_EQ(table->visualRect(model->index(0, 0, second)).top(), table->visualRect(second).bottom() + 1);
    EXPECT_EQ(table->visualRect(model->index(2, 0)).top(),
              table->visualRect(model->index(1, 0, second)).bottom() + 1);
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, indicator(second));
    EXPECT_FALSE(table->isExpanded(second));
    EXPECT_FALSE(table->visualRect(model->index(0, 0, second)).isValid());

    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, table->visualRect(first).center());
    ASSERT_EQ(QApplication::focusWidget(), table);
    const auto press = [](Qt::Key key) { QTest::keyClick(QApplication::focusWidget(), key); };
    press(Qt::Key_Right);
    EXPECT_TRUE(table->isExpanded(first));
    EXPECT_EQ(table->currentIndex().row(), 0);
    EXPECT_FALSE(table->currentIndex().parent().isValid());
    press(Qt::Key_Right);
    EXPECT_EQ(table->currentIndex().parent(), first);
    EXPECT_EQ(table->currentIndex().row(), 0);
    press(Qt::Key_Down);
    EXPECT_EQ(table->currentIndex().row(), 1);
    press(Qt::Key_Down); // past the last field: the next packet
    EXPECT_EQ(table->currentIndex().sibling(table->currentIndex().row(), 0), second);
    press(Qt::Key_Up);
    press(Qt::Key_Left);
    EXPECT_EQ(table->currentIndex().sibling(table->currentIndex().row(), 0), first);
    press(Qt::Key_Left);
    EXPECT_FALSE(table->isExpanded(first));
    press(Qt::Key_Plus);
    EXPECT_TRUE(table->isExpanded(first));
    press(Qt::Key_Minus);
    EXPECT_FALSE(table->isExpanded(first));
}

} // namespace

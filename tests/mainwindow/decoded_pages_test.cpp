// The decoded-data pages of a saved workspace opened again and again: the
// decoder's run that starts with the file clears its items and writes them
// again while the pages' models take them on their helper threads and
// refilter when the time blocks' statistics come in; and the raw page's
// width, kept by its workspace across a tab switch.

#include "user_actions.h"

#include "dock_helpers.h"

#include "features/annotations/manager.h"
#include "features/annotations/timeblock.h"
#include "features/item_models/hex_data_model.h"
#include "features/scripting/decoder/decoder.h"
#include "features/views_storage/packetdata/packet_storage.h"
#include "features/views_storage/raw_datastorage.h"
#include "highlevel/mainwindow/splitterview/headerviewwidget.h"
#include "highlevel/mainwindow/splitterview/hexview/hexviewarea.h"
#include "highlevel/mainwindow/splitterview/hexview/hexviewwidget.h"
#include "highlevel/mainwindow/splitterview/packetviewtable.h"
#include "highlevel/mainwindow/splitterview/packetviewwidget.h"
#include "highlevel/mainwindow/splitterview/rawviewtable.h"
#include "highlevel/mainwindow/splitterview/rawviewwidget.h"
#include "highlevel/mainwindow/splitterview/splitterview.h"
#include "highlevel/workspace/script_manager.h"
#include "highlevel/workspace/workspace_ui.h"
#include "highlevel/workspace/workspace_views.h"
#include "vel_widgets/controls/vel_searchbox.h"
#include "vel_widgets/controls/vel_searchbox_navicon.h"

#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>

#include <algorithm>

using namespace window_test;

namespace {

int shown_rows(const QAbstractItemView* table)
{
    return table->model() != nullptr ? table->model()->rowCount() : 0;
}

int packet_rows(MainWindow& w)
{
    return shown_rows(w.decodedDataView().packetPage()->table());
}

int raw_rows(MainWindow& w)
{
    return shown_rows(w.decodedDataView().rawPage()->table());
}

int root_packets(Workspace& ws)
{
    const QVector<DataRecord> records = ws.get_device()->get_packet_storage().records();
    return static_cast<int>(std::count_if(records.begin(), records.end(),
                                          [](const DataRecord& record) { return record.parentIndex() < 0; }));
}

bool decoders_idle(Workspace& ws)
{
    for (const auto& decoder : ws.get_device()->get_script_manager().get_decoders()) {
        if (decoder && decoder->is_running())
            return false;
    }
    return true;
}

// A KT4 demo capture decoded as UART, with a time block of four measures
// between two markers, saved with the packet page open.
void save_decoded_capture(MainWindow& w, const QString& file)
{
    Workspace* ws = captured_demo(w, kt4_demo, QStringLiteral("uart.js"));
    ASSERT_NE(ws, nullptr);
    ASSERT_TRUE(test_wait::until_serving_events([&] { return packet_rows(w) > 0 && raw_rows(w) > 0; }));
    annotations::manager& notes = ws->get_device()->get_annotations();
    const qint64 samples = ws->get_device()->get_trs_manager().get_available_samples();
    qint64 markers[2] = {};
    for (int i = 0; i < 2; ++i) {
        markers[i] = notes.get_markers().add_marker(annotations::marker_ordinary);
        notes.get_markers().move_marker(markers[i], samples * (i + 1) / 4, annotations::markers::no_channel,
                                        1.0, false, true, 0, samples - 1);
    }
    const qint64 block = notes.get_timeblocks().add_timeblock(markers[0], markers[1], 0);
    for (std::uint32_t kind = 0; kind < 4; ++kind)
        notes.get_timeblocks().get_timeblock(block)->add_measure(kind, 0);
    ws->get_ui()->setSplitter(ws_splitter_page_t::packet);
    ASSERT_TRUE(ws->saveFile(file));
    ASSERT_TRUE(w.tabBar().closeTabWithoutQuestion(0));
}

Vel_widgets::Vel_searchbox_navicon* search_arrow(MainWindow& w, int kind)
{
    for (auto* button :
         w.decodedDataView().header()->searchBox()->findChildren<Vel_widgets::Vel_searchbox_navicon*>()) {
        if (button->kind() == kind)
            return button;
    }
    return nullptr;
}

} // namespace

TEST_F(WindowTest, ASavedWorkspaceOpensWithItsPacketAndRawPagesFilledEveryTime)
{
    MainWindow& w = window();
    const QString file = path(QStringLiteral("uart_pages.orbel"));
    ASSERT_NO_FATAL_FAILURE(save_decoded_capture(w, file));
    for (int open = 0; open < 24; ++open) {
        SCOPED_TRACE(open);
        ASSERT_TRUE(w.onOpen(file));
        ASSERT_TRUE(file_job_ended(w));
        Workspace* ws = w.tabBar().getCurrentWorkspace();
        ASSERT_NE(ws, nullptr);
        const RawDatastorage& raw = ws->get_device()->get_raw_storage();
        ASSERT_TRUE(test_wait::until_serving_events([&] {
            return decoders_idle(*ws) && raw.count() > 0 && raw_rows(w) == raw.count() &&
                   packet_rows(w) == root_packets(*ws);
        })) << "raw rows "
            << raw_rows(w) << " of " << raw.count() << ", packet rows " << packet_rows(w) << " of "
            << root_packets(*ws);
        ASSERT_TRUE(w.tabBar().closeTabWithoutQuestion(0));
    }
}

// The hex page of a UART decode ("Hello from Zelvaro! " again and again),
// searched for the byte 6c ('l', at 2, 3, 13, 22, 23 ...): the arrows come
// with the first match, Return and the arrows go from match to match.
TEST_F(WindowTest, HexSearchOffersItsArrowsAndReturnWithTheFirstMatch)
{
    MainWindow& w = window();
    Workspace* ws = captured_demo(w, kt4_demo, QStringLiteral("uart.js"));
    ASSERT_NE(ws, nullptr);
    ASSERT_TRUE(
        test_wait::until_serving_events([&] { return ws->get_views()->get_hex_model()->rowCount() > 40; }));

    ASSERT_TRUE(click_section(w, QStringLiteral("Views")));
    QAbstractButton* hex = nullptr;
    ASSERT_TRUE(test_wait::until_serving_events([&] {
        hex = tools_control<QAbstractButton>(w, QStringLiteral("HexView"));
        return hex != nullptr && hex->isVisible();
    }));
    QTest::mouseClick(hex, Qt::LeftButton);
    SplitterView& panel = w.decodedDataView();
    ASSERT_TRUE(test_wait::until_serving_events(
        [&] { return panel.pages()->currentWidget() == panel.hexPage() && panel.hexPage()->isVisible(); }));
    HexViewArea* area = panel.hexPage()->area();
    ASSERT_EQ(area->dataAt(0, 4), QByteArray("Hello"));

    auto* field = panel.header()->searchBox()->findChild<QLineEdit*>();
    ASSERT_NE(field, nullptr);
    ASSERT_TRUE(activate(w));
    QTest::mouseClick(field, Qt::LeftButton);
    // The focus arrives with the window's activation when that comes later.
    ASSERT_TRUE(test_wait::until_serving_events([&] { return QApplication::focusWidget() == field; }));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("6c"));
    EXPECT_EQ(area->selectionStart(), 2);
    Vel_widgets::Vel_searchbox_navicon* next = search_arrow(w, Vel_widgets::Vel_searchbox_navicon::Next);
    Vel_widgets::Vel_searchbox_navicon* previous =
        search_arrow(w, Vel_widgets::Vel_searchbox_navicon::Previous);
    ASSERT_NE(next, nullptr);
    ASSERT_NE(previous, nullptr);
    EXPECT_TRUE(test_wait::until_serving_events([&] { return next->isVisible() && previous->isVisible(); }));

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(area->selectionStart(), 3);
    QTest::mouseClick(next, Qt::LeftButton);
    EXPECT_EQ(area->selectionStart(), 13);
    QTest::mouseClick(previous, Qt::LeftButton);
    EXPECT_EQ(area->selectionStart(), 3);
    field->clear();
}

namespace {

// The raw page opened with the Views section's "RawView" button, once the
// current workspace's decoder wrote raw items (unless told not to wait for
// them: a short capture may hold none).
void open_raw_page(MainWindow& w, bool once_rows_came = true)
{
    if (once_rows_came) {
        ASSERT_TRUE(test_wait::until_serving_events([&] { return raw_rows(w) > 0; }));
    }
    // A new tab's sections open or close to the workspace's own state: the
    // button is looked at once they have, never while it shows in a closing
    // section.
    ASSERT_TRUE(test_wait::until_serving_events([&] { return sections_settled(w.toolsPage()); }));
    QAbstractButton* raw = tools_control<QAbstractButton>(w, QStringLiteral("RawView"));
    if (raw == nullptr || !raw->isVisible()) {
        ASSERT_TRUE(click_section(w, QStringLiteral("Views")));
    }
    ASSERT_TRUE(test_wait::until_serving_events([&] {
        raw = tools_control<QAbstractButton>(w, QStringLiteral("RawView"));
        return raw != nullptr && raw->isVisible() && sections_settled(w.toolsPage());
    }));
    QTest::mouseClick(raw, Qt::LeftButton);
    SplitterView& panel = w.decodedDataView();
    ASSERT_TRUE(test_wait::until_serving_events(
        [&] { return panel.pages()->currentWidget() == panel.rawPage() && panel.rawPage()->isVisible(); }));
    ASSERT_GT(w.sideSplitter().sizes().value(1), 0);
}

// The first row of the raw page reaches the right edge of the list, in its
// geometry and in what is painted there, and nothing scrolls sideways.
bool raw_rows_fill_the_page(MainWindow& w)
{
    RawViewTable* table = w.decodedDataView().rawPage()->table();
    const QModelIndex first = table->model()->index(0, 0);
    const QRect row = table->visualRect(first);
    QWidget* list = table->viewport();
    if (row.isEmpty() || row.right() + 1 != list->width() || table->horizontalScrollBar()->isVisible())
        return false;
    const QColor background = Vel_widgets::Vel_color::getColor(0);
    const QImage shown = list->grab().toImage();
    return shown.pixelColor(list->width() - 2, row.center().y()) != background;
}

} // namespace

// The raw page widened by the user keeps its width while another tab, which
// shows no decoded-data panel, is current, and has it again on the way back.
TEST_F(WindowTest, TheRawPageKeepsItsWidthAcrossATabSwitch)
{
    MainWindow& w = window();
    Workspace* ws = captured_demo(w, kt4_demo, QStringLiteral("uart.js"));
    ASSERT_NE(ws, nullptr);
    ASSERT_NO_FATAL_FAILURE(open_raw_page(w));
    SplitterView& panel = w.decodedDataView();

    drag_panel_to(w, 530);
    const int widened = w.sideSplitter().sizes().value(1);
    // As far as the views on the left let it go.
    ASSERT_GT(widened, 2 * SplitterView::raw_opening_width);

    w.tabBar().onAdd(new Workspace(kt2_demo, nullptr));
    ASSERT_EQ(w.tabBar().getCurrentWorkspace()->get_ui()->get_splitter_page(), ws_splitter_page_t::none);
    EXPECT_EQ(w.sideSplitter().sizes().value(1), 0);
    QTabBar* tabs = w.tabBar().tabWidget()->tabBar();
    QTest::mouseClick(tabs, Qt::LeftButton, Qt::NoModifier, tabs->tabRect(0).center());
    ASSERT_EQ(w.tabBar().getCurrentWorkspace(), ws);
    EXPECT_EQ(w.sideSplitter().sizes().value(1), widened);
    EXPECT_TRUE(test_wait::until_serving_events([&] { return panel.rawPage()->width() > 0; }));
    keep_window_pictures(w, QStringLiteral("raw_page_after_tab_switch"));

    // Back and forth once more: still the user's width.
    QTest::mouseClick(tabs, Qt::LeftButton, Qt::NoModifier, tabs->tabRect(1).center());
    QTest::mouseClick(tabs, Qt::LeftButton, Qt::NoModifier, tabs->tabRect(0).center());
    EXPECT_EQ(w.sideSplitter().sizes().value(1), widened);
    ws->set_modified(false);
}

// Dragging the handle of an open raw page about 280 px to the left: the
// rows follow the page's width at once, as they fill the page at its
// opening width, without a horizontal scroll bar. A KT4 demo decoded as
// UART, then as I2C: rows enough for a vertical scroll bar.
TEST_F(WindowTest, TheRawPagesRowsFollowThePagesWidth)
{
    MainWindow& w = window();
    for (const char* decoder : {"uart.js", "i2c.js"}) {
        SCOPED_TRACE(decoder);
        Workspace* ws = captured_demo(w, kt4_demo, QString::fromLatin1(decoder));
        ASSERT_NE(ws, nullptr);
        ASSERT_NO_FATAL_FAILURE(open_raw_page(w));
        EXPECT_EQ(w.sideSplitter().sizes().value(1), SplitterView::raw_opening_width);
        EXPECT_TRUE(test_wait::until_serving_events([&] { return raw_rows_fill_the_page(w); }));

        drag_panel_to(w, SplitterView::raw_opening_width + 280);
        ASSERT_GT(w.sideSplitter().sizes().value(1), SplitterView::raw_opening_width + 200);
        EXPECT_TRUE(test_wait::until_serving_events([&] { return raw_rows_fill_the_page(w); }));
        keep_window_pictures(w, QStringLiteral("raw_page_dragged_%1").arg(QString::fromLatin1(decoder)));
        ws->set_modified(false);
        ASSERT_TRUE(w.tabBar().closeTabWithoutQuestion(0));
    }
}

// An RM5 demo decoded as UART (its default capture is too short for a whole
// character: the page lists nothing), saved with its raw page widened, its
// tab closed with its close button and its file opened again: the raw page
// opens at once at the width it was saved with, and keeps it over a tab
// switch.
TEST_F(WindowTest, AReopenedWorkspaceOpensItsRawPageAtTheWidthItWasSavedWith)
{
    MainWindow& w = window();
    Workspace* ws = captured_demo(w, rm5_demo, QStringLiteral("uart.js"));
    ASSERT_NE(ws, nullptr);
    ASSERT_NO_FATAL_FAILURE(open_raw_page(w, false));
    drag_panel_to(w, 530);
    const int widened = w.sideSplitter().sizes().value(1);
    ASSERT_GT(widened, 2 * SplitterView::raw_opening_width);
    const QString file = path(QStringLiteral("rm5_raw_page.orbel"));
    ASSERT_TRUE(saved_to(w, file));

    QTabBar* tabs = w.tabBar().tabWidget()->tabBar();
    QWidget* close = tabs->tabButton(0, QTabBar::RightSide);
    ASSERT_NE(close, nullptr);
    QTest::mouseClick(close, Qt::LeftButton);
    ASSERT_EQ(w.tabBar().tabCount(), 0);
    ASSERT_EQ(w.sideSplitter().sizes().value(1), 0);

    ASSERT_TRUE(w.onOpen(file));
    ASSERT_TRUE(file_job_ended(w));
    SplitterView& panel = w.decodedDataView();
    ASSERT_EQ(panel.pages()->currentWidget(), panel.rawPage());
    EXPECT_EQ(w.sideSplitter().sizes().value(1), widened);
    EXPECT_TRUE(test_wait::until_serving_events([&] { return panel.rawPage()->width() >= widened - 2; }))
        << panel.rawPage()->width();
    keep_window_pictures(w, QStringLiteral("raw_page_reopened"));

    w.tabBar().onAdd(new Workspace(kt2_demo, nullptr));
    ASSERT_EQ(w.sideSplitter().sizes().value(1), 0);
    QTest::mouseClick(tabs, Qt::LeftButton, Qt::NoModifier, tabs->tabRect(0).center());
    EXPECT_EQ(w.sideSplitter().sizes().value(1), widened);
}

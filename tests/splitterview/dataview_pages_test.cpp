/*
 * Drives the packet and raw pages over a real workspace: rows go into the device's stores, the
 * view models take them up while events are served, and the results are read back through the
 * models, the tables and the signals. Rows arrive some time after an append or a filter change, so
 * a test waits for the count it expects before it looks at a row. Typing a text replaces the
 * model's filter object, and the tests compare those pointers to tell a new filter from the old
 * one. A page is bound with the workspace it leaves and the one it enters, and keeps its text,
 * expanded rows and scroll position per workspace.
 */
#include "panel_fixture.h"

#include "highlevel/mainwindow/splitterview/dataviewitemdelegate.h"
#include "highlevel/mainwindow/splitterview/nodecoderwidget.h"
#include "highlevel/mainwindow/splitterview/packetviewtable.h"
#include "highlevel/mainwindow/splitterview/packetviewwidget.h"
#include "highlevel/mainwindow/splitterview/rawviewtable.h"
#include "highlevel/mainwindow/splitterview/rawviewwidget.h"
#include "highlevel/scripts/wizard/decoder/decoderwizard.h"
#include "highlevel/workspace/workspace_colors.h"
#include "script_library/modal_helper.h"
#include "vel_widgets/controls/vel_button.h"

#include <QImage>
#include <QPointer>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>

using namespace panel_test;

namespace {

// The workspace has a decoder from the start, because a page bound to one without a decoder shows
// its placeholder instead of the table.
class DataPages : public fixture
{
protected:
    void SetUp() override
    {
        // ws is a member, so it already exists here; the base set-up still goes before the decoder
        // is added.
        fixture::SetUp();
        add_decoder(ws);
    }

    // Packets with one field each: (title, content) pairs.
    void add_packets(Workspace& w, const QList<QPair<QString, QString>>& packets)
    {
        // Packet n covers samples 10n to 10n + 5, so the second one lies at 10 to 15; the
        // double-click and range tests depend on these numbers. Positions restart at 0 with each
        // call.
        PacketStorage& store = w.get_device()->get_packet_storage();
        qint64 at = 0;
        for (const auto& p : packets) {
            store.append(test_source, true, 1, at, at + 5, p.first, p.second, Qt::darkBlue, Qt::yellow);
            // The flag false makes this a field of the packet appended just before it, so the
            // order of the two appends matters.
            store.append(test_source, false, 1, at, at + 5, QStringLiteral("field"), QStringLiteral("v"),
                         Qt::white, Qt::white);
            at += 10;
        }
    }
    static QStringList titles(PacketTreeModel* model)
    {
        // Without a parent index rowCount counts the packets alone, so the fields stay out of the
        // list.
        QStringList out;
        for (int r = 0; r < model->rowCount(); ++r)
            out << model->index(r, 0).data(PacketTreeModel::TitleRole).toString();
        return out;
    }
    // Waits for a filter other than `before` and for the rows to settle on `rows`.
    template <typename Model>
    static bool refiltered(Model* model, const std::shared_ptr<BaseFilter>& before, int rows)
    {
        // Both conditions are needed: "=" and the empty text each keep three rows, so the count
        // alone could be met by the old filter. The caller's shared pointer keeps the old filter
        // alive, which means a new one cannot turn up at the same address.
        return test_wait::until_serving_events(
            [&] { return model->filter() != before && model->rowCount() == rows; });
    }

    Workspace ws{kt4_demo, nullptr};
};

// Checks how a typed text becomes a filter: one equals sign parts it into a title half and a
// content half, and both have to match. The page is never shown, since the filter acts on the
// model.
TEST_F(DataPages, PacketTextSplitsTitleAndContentAtItsOnlyEqualsSign)
{
    add_packets(ws, {{"UART", "data 41"}, {"I2C", "addr"}, {"SPI", "data"}});
    PacketViewWidget page(nullptr);
    page.workspaceChanged(nullptr, &ws);
    PacketTreeModel* model = ws.get_views()->get_packet_model();
    ASSERT_TRUE(rows_reach(model, 3));
    // "uart=41" needs uart in the title and 41 in the content, in either case of letters. "=a" and
    // "a=" have one empty half and keep nothing, while a lone "=" keeps all three. "data" has no
    // equals sign and is found in two contents. The bracketed range takes in the packet at samples
    // 0 to 5 but ends before the next one at 10.
    struct packet_case
    {
        const char* text;
        QStringList kept;
    } cases[] = {
        {"uart=41", {"UART"}},
        {"spi=DATA", {"SPI"}},
        {"=a", {}},
        {"a=", {}},
        {"=", {"UART", "I2C", "SPI"}},
        {"", {"UART", "I2C", "SPI"}},
        {"data", {"UART", "SPI"}},
        {"[0;0.0000001]", {"UART"}},
    };
    // The cases run one after another on the same page, so neighbouring texts must differ: a
    // repeated text leaves the filter object in place and refiltered would wait in vain.
    for (const packet_case& c : cases) {
        SCOPED_TRACE(c.text);
        // Taken before the text changes; afterwards there would be no old filter to compare with.
        const auto before = model->filter();
        page.onTextChanged(QString::fromLatin1(c.text));
        ASSERT_TRUE(refiltered(model, before, c.kept.size()));
        EXPECT_EQ(titles(model), c.kept);
        // The workspace stores the text just as typed, also when it matches no packet.
        EXPECT_EQ(ws.get_views()->get_packet_settings().text, QString::fromLatin1(c.text));
    }
}

// Compares filter objects rather than rows, because a needless refilter would give the same rows.
// No wait is needed: the new filter is in place when the call or the signal returns, and only its
// rows settle later.
TEST_F(DataPages, SameTextDoesNotRefilterButTheViewsPartCanAskForIt)
{
    add_packets(ws, {{"UART", "41"}});
    PacketViewWidget page(nullptr);
    page.workspaceChanged(nullptr, &ws);
    PacketTreeModel* model = ws.get_views()->get_packet_model();
    page.onTextChanged(QStringLiteral("uart"));
    const auto first = model->filter();
    page.onTextChanged(QStringLiteral("uart"));
    EXPECT_EQ(model->filter(), first);
    // The text is still "uart", yet this signal has to build a new filter, so the check for an
    // unchanged text must not stop it.
    emit ws.get_views()->refilterNeeded();
    EXPECT_NE(model->filter(), first);
}

// Expand-all is a lasting state, not a single action: rows that come in with a later filter are
// expanded too, until the user collapses one.
TEST_F(DataPages, ExpandAllHoldsAcrossRefiltersUntilARowIsCollapsed)
{
    add_packets(ws, {{"A", "1"}, {"B", "2"}, {"C", "3"}});
    PacketViewWidget page(nullptr);
    page.workspaceChanged(nullptr, &ws);
    PacketTreeModel* model = ws.get_views()->get_packet_model();
    ASSERT_TRUE(rows_reach(model, 3));
    PacketViewTable* table = page.table();
    const auto all_expanded = [&] {
        for (int r = 0; r < model->rowCount(); ++r) {
            if (!table->isExpanded(model->index(r, 0)))
                return false;
        }
        // An empty model does not count as expanded, otherwise the wait below could pass in a
        // moment when the refilter has left no rows.
        return model->rowCount() > 0;
    };
    page.expandAll();
    EXPECT_TRUE(all_expanded());
    auto before = model->filter();
    // The range covers all three packets, so the same rows return under a new filter and only
    // their expansion is in question.
    page.onTextChanged(QStringLiteral("[0;1]"));
    ASSERT_TRUE(refiltered(model, before, 3));
    EXPECT_TRUE(test_wait::until_serving_events(all_expanded));

    // Collapsing row 1 ends the state for all rows: after the next refilter row 0, which nobody
    // collapsed, is closed as well.
    table->collapse(model->index(1, 0));
    EXPECT_FALSE(table->allExpanded());
    before = model->filter();
    page.onTextChanged(QStringLiteral("[0;2]"));
    ASSERT_TRUE(refiltered(model, before, 3));
    EXPECT_FALSE(table->isExpanded(model->index(0, 0)));
}

// Leaves a workspace for another and comes back, with 200 packets so that there is something to
// scroll.
TEST_F(DataPages, ExpandedRowsAndScrollComeBackAfterAWorkspaceSwitch)
{
    QList<QPair<QString, QString>> many;
    for (int i = 0; i < 200; ++i)
        many.append({QStringLiteral("P%1").arg(i), QStringLiteral("c")});
    add_packets(ws, many);
    Workspace other(kt4_demo, nullptr);
    add_decoder(other);
    PacketViewWidget page(nullptr);
    show_page(page, ws, {408, 300});
    PacketTreeModel* model = ws.get_views()->get_packet_model();
    ASSERT_TRUE(rows_reach(model, 200));
    PacketViewTable* table = page.table();
    table->expand(model->index(3, 0));
    table->expand(model->index(5, 0));
    // Expanding a row writes its number to the workspace's settings at once, so the state is
    // already there when the page leaves.
    EXPECT_EQ(ws.get_views()->get_packet_settings().expanded_rows, (QList<qint64>{3, 5}));
    // A scroll bar clamps its value to its maximum, so the range has to exceed 40 before 40 is
    // set; otherwise a smaller position would be stored.
    ASSERT_TRUE(test_wait::until_serving_events([&] { return table->verticalScrollBar()->maximum() > 40; }));
    table->verticalScrollBar()->setValue(40);

    page.workspaceChanged(&ws, &other);
    EXPECT_FALSE(table->isExpanded(model->index(3, 0)));
    page.workspaceChanged(&other, &ws);
    EXPECT_TRUE(table->isExpanded(model->index(3, 0)));
    EXPECT_TRUE(table->isExpanded(model->index(5, 0)));
    // Row 4 lies between the two expanded rows and shows that the restore opens just the stored
    // ones.
    EXPECT_FALSE(table->isExpanded(model->index(4, 0)));
    // The position can come back later than the expansion, as the scroll range must first have
    // grown again, hence the wait.
    EXPECT_TRUE(test_wait::until_serving_events([&] { return table->verticalScrollBar()->value() == 40; }));
}

// Separates the two reactions to a row: a double click moves the waveform view, whereas a single
// click or an arrow key marks the packet there and leaves the visible range alone.
TEST_F(DataPages, DoubleClickShowsAndClickOrArrowKeysOnlyHighlight)
{
    add_packets(ws, {{"A", "1"}, {"B", "2"}});
    PacketViewWidget page(nullptr);
    show_page(page, ws, {408, 300});
    PacketTreeModel* model = ws.get_views()->get_packet_model();
    ASSERT_TRUE(rows_reach(model, 2));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    PacketViewTable* table = page.table();
    ASSERT_TRUE(
        test_wait::until_serving_events([&] { return table->visualRect(model->index(1, 0)).isValid(); }));
    QSignalSpy fit(&ws, &Workspace::signalFitBetween);
    QSignalSpy centre(&ws, &Workspace::signalCenterAt);
    QSignalSpy highlighted(ws.get_ui(), &Workspace_UI::highlightDecoderItems);
    const auto last_highlight = [&] { return highlighted.last().at(0).value<QList<light_packet_t>>(); };

    // With adapt zoom on, the view is fitted to the packet's samples, 10 to 15; with it off, the
    // view is centred on the middle, where integer division turns 12.5 into 12. The other signal
    // must stay silent each time.
    for (bool adapt : {true, false}) {
        SCOPED_TRACE(adapt);
        // The whole set is read, changed in one field and written back, so the other settings keep
        // their values.
        ZelvaroSet general = settings->getZelvaroSet();
        general.enable_adapt_zoom = adapt;
        settings->setZelvaroSet(general);
        fit.clear();
        centre.clear();
        const QPoint second = table->visualRect(model->index(1, 0)).center();
        // A real double click: press and release, then the double click.
        QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, second);
        QTest::mouseDClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, second);
        if (adapt) {
            ASSERT_EQ(fit.count(), 1);
            EXPECT_EQ(fit.at(0).at(0).toLongLong(), 10);
            EXPECT_EQ(fit.at(0).at(1).toLongLong(), 15);
            EXPECT_EQ(centre.count(), 0);
        } else {
            ASSERT_EQ(centre.count(), 1);
            EXPECT_EQ(centre.at(0).at(0).toLongLong(), 12); // (10 + 15) / 2
            EXPECT_EQ(fit.count(), 0);
        }
        // The last emission is read instead of a count, because the single click before the double
        // click highlights as well. The second packet has id 1 although a field was stored between
        // the two.
        const QList<light_packet_t> list = last_highlight();
        ASSERT_EQ(list.size(), 1);
        EXPECT_EQ(list.at(0).id, 1);
        EXPECT_EQ(list.at(0).start_sample, 10);
        EXPECT_EQ(list.at(0).end_sample, 15);
        EXPECT_EQ(list.at(0).fade, 0);
    }

    // Emptied so that the counts below belong to the single click and the key alone.
    fit.clear();
    centre.clear();
    highlighted.clear();
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier,
                      table->visualRect(model->index(0, 0)).center());
    ASSERT_EQ(highlighted.count(), 1);
    EXPECT_EQ(last_highlight().at(0).start_sample, 0);
    QTest::keyClick(table, Qt::Key_Down);
    ASSERT_EQ(highlighted.count(), 2);
    EXPECT_EQ(last_highlight().size(), 1);
    EXPECT_EQ(fit.count() + centre.count(), 0);
}

// The choice depends on the sum of red, green and blue: up to 382 the text is white, from 383 it
// is black. Yellow gives 255 + 255 + 0 = 510 and dark blue gives 128.
TEST_F(DataPages, TextIsWhiteOnDarkCells)
{
    struct colour_case
    {
        QColor background;
        QColor text;
    } cases[] = {
        {QColor(127, 128, 127), Qt::white}, // 382
        {QColor(128, 128, 127), Qt::black}, // 383
        {Qt::black, Qt::white},
        {Qt::yellow, Qt::black},
        {Qt::darkBlue, Qt::white},
    };
    for (const colour_case& c : cases)
        EXPECT_EQ(DataViewItemDelegate::textColorOn(c.background), c.text)
            << c.background.name().toStdString();
}

// The content is too long for its column, and the row must still keep the delegate's fixed height
// instead of growing to fit it.
TEST_F(DataPages, EveryRowIs20PixelsHigh)
{
    add_packets(ws, {{"A", "a very long content that would need more than one line in a narrow column"}});
    PacketViewWidget page(nullptr);
    show_page(page, ws, {408, 300});
    PacketTreeModel* model = ws.get_views()->get_packet_model();
    ASSERT_TRUE(rows_reach(model, 1));
    EXPECT_EQ(page.table()->visualRect(model->index(0, 1)).height(), DataViewItemDelegate::row_height);
}

// Two lines on different channels, one with an equals sign in its content. Unlike on the packet
// page, "=" is not a separator here, so it keeps "a=b" and drops "ab".
TEST_F(DataPages, RawLinesLieOnTheirChannelColourAndMatchEqualsSignsLiterally)
{
    RawDatastorage& store = ws.get_device()->get_raw_storage();
    store.append(test_source, 3, 0, 5, QStringLiteral("a=b"));
    store.append(test_source, 0, 10, 15, QStringLiteral("ab"));
    RawViewWidget page(nullptr);
    show_page(page, ws, {300, 200});
    RawDataModel* model = ws.get_views()->get_raw_model();
    ASSERT_TRUE(rows_reach(model, 2));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));

    // The colour is taken from the painted pixels, so the page must be exposed and its rows
    // present before the grab.
    const QImage shot = page.table()->viewport()->grab().toImage();
    for (int r = 0; r < 2; ++r) {
        const QRect cell = page.table()->visualRect(model->index(r, 0));
        const auto channel =
            static_cast<trs::ich>(model->index(r, 0).data(RawDataModel::ChannelRole).toLongLong());
        // Right of the text, inside the row.
        const QPoint probe(cell.right() - 3, cell.center().y());
        // rgb() gives an opaque value on both sides, so the comparison covers the three colour
        // parts and ignores alpha.
        EXPECT_EQ(QColor(shot.pixel(probe)).rgb(), ws.get_colors()->get_channel_color(channel).rgb()) << r;
    }

    const auto before = model->filter();
    page.onTextChanged(QStringLiteral("="));
    ASSERT_TRUE(refiltered(model, before, 1));
    EXPECT_EQ(model->index(0, 0).data(RawDataModel::ContentRole).toString(), QStringLiteral("a=b"));
    EXPECT_EQ(ws.get_views()->get_raw_settings().text, QStringLiteral("="));
}

// Rows appended to a long list show after the rows that were there, and
// the view can reach them.
TEST_F(DataPages, RowsAppendedToALongListStillShowInOrder)
{
    RawDatastorage& store = ws.get_device()->get_raw_storage();
    const int first_rows = 20100;
    // Line i carries its own number and starts at sample 10i, so a row's text tells whether it
    // stands at the right place.
    const auto append = [&](int from, int count) {
        for (int i = from; i < from + count; ++i)
            store.append(test_source, 0, 10 * i, 10 * i + 5, QStringLiteral("line %1").arg(i));
    };
    append(0, first_rows);
    RawViewWidget page(nullptr);
    show_page(page, ws, {300, 200});
    RawDataModel* model = ws.get_views()->get_raw_model();
    ASSERT_TRUE(rows_reach(model, first_rows));
    RawViewTable* table = page.table();
    // The scroll is repeated on each poll, because the bottom moves as long as the table is still
    // taking in rows.
    ASSERT_TRUE(test_wait::until_serving_events([&] {
        table->scrollToBottom();
        return table->visualRect(model->index(first_rows - 1, 0)).isValid();
    }));

    append(first_rows, 50);
    ASSERT_TRUE(rows_reach(model, first_rows + 50));
    const QModelIndex last = model->index(first_rows + 49, 0);
    ASSERT_TRUE(test_wait::until_serving_events([&] {
        table->scrollToBottom();
        return table->visualRect(last).isValid();
    }));
    EXPECT_EQ(last.data(RawDataModel::ContentRole).toString(),
              QStringLiteral("line %1").arg(first_rows + 49));
    // The seam between old and new rows: row 20099 must end on the pixel right above the start of
    // row 20100, with no gap or overlap.
    const QModelIndex before = model->index(first_rows - 1, 0);
    EXPECT_EQ(table->visualRect(before).bottom() + 1, table->visualRect(model->index(first_rows, 0)).top());
    // Goes from index to pixels and back, so painting and mouse hits must agree on the position
    // even this far down.
    EXPECT_EQ(table->indexAt(table->visualRect(last).center()), last);
}

TEST_F(DataPages, WithoutDecoderThePlaceholderOpensTheWizardOnce)
{
    Workspace bare(kt4_demo, nullptr);
    RawViewWidget raw(nullptr);
    PacketViewWidget packet(nullptr);
    // Both pages are handled through their common base class, so one body covers the raw and the
    // packet page.
    for (DataViewWidget* page : {static_cast<DataViewWidget*>(&raw), static_cast<DataViewWidget*>(&packet)}) {
        page->workspaceChanged(nullptr, &bare);
        EXPECT_EQ(page->pages()->currentWidget(), page->noDecoderPage());
        // Becomes null when the wizard is deleted; the wait below thereby shows that a rejected
        // wizard is destroyed and does not pile up.
        QPointer<DecoderWizard> seen;
        // Must exist before the click: the wizard is modal, and this handler is what closes it.
        script_library_test::modal_answer<DecoderWizard> answer([&](DecoderWizard* wizard) {
            seen = wizard;
            wizard->reject();
        });
        page->noDecoderPage()->addButton()->click();
        EXPECT_EQ(answer.count(), 1);
        EXPECT_TRUE(test_wait::until_serving_events([&] { return seen.isNull(); }));
    }
    // A decoder shows the table at the next report.
    add_decoder(bare);
    // The page looks for a decoder again when a report comes in, so it need not be bound to the
    // workspace a second time.
    raw.onRawViewReport();
    EXPECT_EQ(raw.pages()->currentWidget(), raw.dataTable());
}

} // namespace

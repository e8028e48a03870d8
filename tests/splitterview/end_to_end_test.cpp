/*
 * Follows decoded data the whole way: the built-in UART script runs over the demo capture, its
 * bytes and packets reach the models, and the panel dumps, searches and shows them beside the
 * waveform view. The fixture puts the script into the library; the test then starts the workspace,
 * waits for the results, and only then binds both views to it. The workspace is declared before
 * the window and so outlives the widgets that use it.
 */
#include "panel_fixture.h"

#include "features/scripting/decoder/builtin_scripts.h"
#include "highlevel/mainwindow/signalarea/workspace_painter.h"
#include "highlevel/mainwindow/splitterview/hexview/hexviewarea.h"
#include "highlevel/mainwindow/splitterview/hexview/hexviewwidget.h"
#include "highlevel/mainwindow/splitterview/packetviewtable.h"
#include "highlevel/mainwindow/splitterview/packetviewwidget.h"
#include "highlevel/mainwindow/splitterview/splitterview.h"
#include "highlevel/mainwindow/splitterview/visible_window.h"
#include "highlevel/workspace/demo_offer.h"
#include "script_library/modal_helper.h"

#include <QMessageBox>
#include "common/signal_counter.h"

#include <QSignalSpy>
#include <QSplitter>
#include <QTest>

using namespace panel_test;

namespace {

// The built-in UART decoder over the demo signal it builds, shown in the
// panel beside the waveform view.
class EndToEnd : public fixture
{
protected:
    void SetUp() override
    {
        fixture::SetUp();
        // An empty runner takes the place of the current one, which is kept for TearDown. This
        // comes first, so there is a runner to restore even if an assertion below ends SetUp
        // early.
        previous_offer = demo_offer::install([](Workspace&) {});
        // The scripts are registered before uart.js is opened from their folder.
        script::register_builtin_scripts();
        QFile uart(script::builtin_scripts_folder() + QStringLiteral("uart.js"));
        ASSERT_TRUE(uart.open(QIODevice::ReadOnly));
        QFile copy(script::library_folder() + QStringLiteral("uart.js"));
        ASSERT_TRUE(copy.open(QIODevice::WriteOnly | QIODevice::Truncate));
        copy.write(uart.readAll());
        // Closing flushes the copy to disk, so the library reads a complete script on the next
        // line.
        copy.close();
        script::library::instance().get_scripts(true);
    }
    void TearDown() override
    {
        demo_offer::install(previous_offer);
        fixture::TearDown();
    }

    demo_offer::runner previous_offer;
};

TEST_F(EndToEnd, UartBytesAreDumpedFoundAndShownInTheWaveformView)
{
    Workspace ws(kt4_demo, nullptr);
    ws.get_device()->get_script_manager().add_decoder(QStringLiteral("uart.js"));
    // Connected before the start, so no update of the run is missed.
    signal_counter done(ws.get_device(), &Workspace_device::needUpdateStatusInfo);
    ws.start();
    ASSERT_TRUE(test_wait::until_serving_events([&] { return done.count() >= 2; }));
    HexDataModel* bytes = ws.get_views()->get_hex_model();
    PacketTreeModel* packets = ws.get_views()->get_packet_model();
    ASSERT_TRUE(rows_reach(bytes, 40));
    ASSERT_TRUE(rows_reach(packets, 1));

    QWidget window;
    window.resize(1200, 500);
    QSplitter splitter(Qt::Horizontal, &window);
    auto* waveforms = new WorkspacePainter(&splitter);
    splitter.addWidget(waveforms);
    auto* panel = new SplitterView(&splitter, &splitter);
    splitter.addWidget(panel);
    splitter.setGeometry(0, 0, 1200, 500);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    waveforms->workspaceChanged(nullptr, &ws);
    panel->workspaceChanged(nullptr, &ws);

    // The dump holds the encoded text in order.
    ws.get_ui()->setSplitter(ws_splitter_page_t::hex);
    HexViewArea* area = panel->hexPage()->area();
    EXPECT_EQ(area->dataAt(0, 19), QByteArray("Hello from Zelvaro! "));
    // Its hex digits find and select it.
    panel->setHeaderText(QStringLiteral("5a656c7661726f"));
    // "Hello from " takes positions 0 to 10, so the seven bytes 5a to 6f, which spell Zelvaro, lie
    // at 11 to 17.
    EXPECT_EQ(area->selectionStart(), 11);
    EXPECT_EQ(area->selectionEnd(), 17);
    panel->setHeaderText(QStringLiteral("\"Zelvaro\""));
    EXPECT_EQ(area->selectionStart(), 11);

    // A double click on a packet fits the waveform view to it.
    ws.get_ui()->setSplitter(ws_splitter_page_t::packet);
    PacketViewTable* table = panel->packetPage()->table();
    const QModelIndex first = packets->index(0, 0);
    // The limits come from the model, so the test does not depend on where the demo signal puts
    // its first packet.
    const qint64 start = first.data(PacketTreeModel::StartSampleRole).toLongLong();
    const qint64 end = first.data(PacketTreeModel::EndSampleRole).toLongLong();
    ASSERT_TRUE(test_wait::until_serving_events([&] { return table->visualRect(first).isValid(); }));
    QSignalSpy fit(&ws, &Workspace::signalFitBetween);
    const QPoint at = table->visualRect(first).center();
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    ASSERT_EQ(fit.count(), 1);
    EXPECT_EQ(fit.at(0).at(0).toLongLong(), start);
    EXPECT_EQ(fit.at(0).at(1).toLongLong(), end);
    const qint64 capture = ws.get_device()->get_trs_manager().get_available_samples();
    // The visible range must hold the packet and also be shorter than a tenth of the capture; a
    // view that still showed everything would satisfy the first part alone. update() only
    // schedules a repaint, which runs as the wait serves events.
    EXPECT_TRUE(test_wait::until_serving_events([&] {
        waveforms->update();
        const VisibleWindow shown = VisibleWindow::of(&ws);
        return shown.valid && shown.first <= start && shown.last >= end &&
               shown.last - shown.first < capture / 10;
    }));
    // Both views let go of the workspace while it and the window still exist.
    waveforms->workspaceChanged(&ws, nullptr);
    panel->workspaceChanged(&ws, nullptr);
}

} // namespace

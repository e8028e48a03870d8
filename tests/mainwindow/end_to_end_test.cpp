// A user's way through the real window with a demo device: new workspace,
// capture, a decoder, save, close and reopen.

#include "user_actions.h"

#include "dock_helpers.h"

#include "features/scripting/library.h"
#include "features/trs/manager.h"
#include "features/views_storage/decitems/global_store.h"
#include "features/views_storage/decitems/items_store.h"
#include "features/scripting/decoder/decoder.h"
#include "highlevel/mainwindow/add_workspace/workspace_add_dialog.h"
#include "highlevel/mainwindow/dock/button_start_stop.h"
#include "highlevel/mainwindow/splitterview/csvexport/export_to_csv_thread.h"
#include "highlevel/mainwindow/splitterview/csvexport/export_to_csv_widget.h"
#include "highlevel/mainwindow/dock/customdockwidget/decoderdockitem.h"
#include "highlevel/scripts/wizard/common/supportedprotocols/protocolssupportedlistview.h"
#include "highlevel/scripts/wizard/common/supportedprotocols/protocolssupportedthread.h"
#include "highlevel/scripts/wizard/decoder/decoderwizard.h"
#include "highlevel/scripts/wizard/common/scriptconfigform.h"
#include "highlevel/scripts/wizard/decoder/decoderwizardpagelist.h"
#include "highlevel/scripts/wizard/decoder/decoderwizardpagesetting.h"
#include "highlevel/workspace/script_manager.h"
#include "highlevel/workspace/workspace_device.h"
#include "highlevel/workspace/workspace_status.h"
#include "script_library/modal_helper.h"
#include "scripts_wizard/choose_script.h"
#include "vel_widgets/controls/vel_button.h"
#include "vel_widgets/controls/vel_toolbutton_editor.h"
#include "vel_widgets/custom/veltreeview.h"
#include "vel_widgets/tabs/vel_tabbar_buttons.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QMessageBox>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>

using namespace window_test;
using script_library_test::click_box_button;
using script_library_test::modal_answer;

namespace {

// Finds the first button of the dock page with exactly this text, shown or not, and returns null
// when there is none.
QAbstractButton* page_button(MainWindow& window, const QString& text)
{
    for (QAbstractButton* button : window.toolsPage().findChildren<QAbstractButton*>()) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

bool every_channel_has_samples(Workspace& ws)
{
    trs::manager& store = ws.get_device()->get_trs_manager();
    // A store without channels must fail here, since the loop below would have nothing to check
    // and the answer would be true.
    if (store.channels_count() == 0)
        return false;
    for (std::uint64_t channel = 0; channel < store.channels_count(); ++channel) {
        if (store.get_iterator(channel).is_empty())
            return false;
    }
    return true;
}

bool choose_script(DecoderWizard& wizard, const QString& file)
{
    return wizard_test::choose_script(wizard.listPage()->list(), file);
}

// Adds up the sizes of the stores: two stores with 3 and 5 items give 8. The lock is held over the
// whole count, as decoders may be adding items meanwhile. It is released by hand, so no return may
// come between lock() and unlock().
std::size_t decoded_items(Workspace& ws)
{
    decitems::global_store& store = ws.get_device()->get_decitems_store();
    store.lock();
    std::size_t total = 0;
    for (std::size_t i = 0; i < store.store_count(); ++i)
        total += store.store_at(i).size();
    store.unlock();
    return total;
}

// The decoder's row, found by its click-log name.
DecoderDockItem* decoder_row(MainWindow& window, const QString& name)
{
    // The name is compared with its full path, so a decoder "X" is found as
    // "Mainwindow/Dock/Protocols/X". The result is null until the dock has built the row, which is
    // why the callers poll.
    for (DecoderDockItem* row : window.toolsPage().findChildren<DecoderDockItem*>()) {
        if (row->logName() == QStringLiteral("Mainwindow/Dock/Protocols/") + name)
            return row;
    }
    return nullptr;
}

} // namespace

// One story in which each step builds on the one before: the second capture feeds the decoder
// added by the wizard, and the reopened file is compared with the decoder name and sample count
// noted before saving.
TEST_F(WindowTest, DemoCaptureWithADecoderSavedClosedAndReopened)
{
    MainWindow& w = window();
    script::library::instance().get_scripts(true);

    // "+", demo RM5, "Create workspace".
    modal_answer<WorkspaceAddDialog> create([](WorkspaceAddDialog* dialog) {
        QTest::mouseClick(dialog->demoButton(QStringLiteral("RM5")), Qt::LeftButton);
        QTest::mouseClick(dialog->createButton(), Qt::LeftButton);
    });
    // The answer is set up before the click, because the dialog runs inside it. When the click
    // returns the dialog has been dealt with, so the count is checked without waiting.
    QTest::mouseClick(w.tabBar().plusButton(), Qt::LeftButton);
    ASSERT_EQ(create.count(), 1);
    ASSERT_EQ(w.tabBar().tabCount(), 1);
    // The star marks a workspace not yet saved, and the two leading blanks belong to the tab's
    // text. After saving, the text is "  capture", without the star.
    EXPECT_EQ(w.tabBar().tabText(0), QStringLiteral("  RM5 Workspace*"));
    Workspace* ws = w.tabBar().getCurrentWorkspace();
    ASSERT_NE(ws, nullptr);

    // "Start Demo": samples on every channel, Export usable, the view painted.
    QCoreApplication::processEvents();
    // The reference picture is taken after the queued events are served, so that a late first
    // painting of the new tab is not mistaken for captured signals.
    const QImage empty = w.waveformView().grab().toImage();
    ASSERT_TRUE(run_demo(w, *ws));
    EXPECT_TRUE(every_channel_has_samples(*ws));
    EXPECT_TRUE(w.toolsPage().exportButton()->isEnabled());
    // The view may be painted some time after the run has ended, so pictures are taken until one
    // differs.
    EXPECT_TRUE(test_wait::until_serving_events([&] { return w.waveformView().grab().toImage() != empty; }));

    // "Protocols", "Add new": a built-in decoder through the wizard.
    QAbstractButton* addDecoder = page_button(w, QStringLiteral("Add new"));
    ASSERT_NE(addDecoder, nullptr);
    // This click returns with the wizard still open or about to open. The test can therefore find
    // it by polling and drive it step by step, without a prepared answer.
    addDecoder->click();
    DecoderWizard* wizard = nullptr;
    ASSERT_TRUE(test_wait::until_serving_events([&] {
        // Another modal window gives null here, so the wait goes on until the wizard itself is
        // active.
        wizard = qobject_cast<DecoderWizard*>(QApplication::activeModalWidget());
        return wizard != nullptr;
    }));
    ASSERT_TRUE(choose_script(*wizard, QStringLiteral("uart.js")));
    wizard->nextButton()->click();
    // A fast line, so that the demo's capture holds whole frames.
    auto* baud = qobject_cast<QLineEdit*>(wizard->settingPages().value(0)->form()->field(QStringLiteral("baud")));
    ASSERT_NE(baud, nullptr);
    // At 1,000,000 baud a bit lasts 1 µs, and a frame of start bit, eight data bits and one stop
    // bit lasts 10 µs. At 115200 baud it would take about 87 µs.
    baud->setText(QStringLiteral("1000000"));
    // Goes on to the last page, whose nextId() is -1. The test of currentId() comes first because
    // currentPage() is null when the wizard shows no page.
    while (wizard->currentId() != -1 && wizard->currentPage()->nextId() != -1)
        wizard->nextButton()->click();
    modal_answer<QMessageBox> rename([](QMessageBox* box) { click_box_button(box, QStringLiteral("No")); });
    // The answer to the message box has to exist before this click, which would otherwise hang in
    // the box. Its count is not checked, so the test also passes if no question comes.
    wizard->finishButton()->click();
    Script_manager& scripts = ws->get_device()->get_script_manager();
    ASSERT_EQ(scripts.decoders_count(), 1);
    // The name is read from the decoder rather than assumed, and it serves to find the row both
    // now and after reopening.
    const QString decoderName = scripts.get_decoder(0)->get_script_instance_name();
    EXPECT_TRUE(test_wait::until_serving_events([&] { return decoder_row(w, decoderName) != nullptr; }));

    // A second demo capture gives decoded items.
    ASSERT_TRUE(test_wait::until_serving_events([&] {
        // Adding the decoder may have started work on the first capture. The next run is asked for
        // only when the button can be pressed and shows Start. The button is looked up afresh on
        // every poll.
        ButtonStartStop* button = start_button(w);
        return button != nullptr && button->isEnabled() && !button->isChecked();
    }));
    ASSERT_TRUE(run_demo(w, *ws));
    // Decoding may go on after the run has ended, so the items are waited for.
    EXPECT_TRUE(test_wait::until_serving_events([&] { return decoded_items(*ws) > 0; }));
    // Noted after the second capture, since this is the one that goes into the file.
    const qint64 samples = ws->get_device()->get_trs_manager().get_available_samples();

    // "Save" through the save dialog.
    // A folder of its own: the fixture's folder may already hold a
    // "capture.orbel" of another test, and the save dialog would ask to
    // replace it.
    QTemporaryDir folder;
    // The folder is removed with its contents when the test ends.
    ASSERT_TRUE(folder.isValid());
    const QString file = folder.filePath(QStringLiteral("capture.orbel"));
    modal_answer<QFileDialog> saveAs([&](QFileDialog* dialog) {
        dialog->selectFile(file);
        // QFileDialog makes accept() protected, while it is public in QDialog, so the call goes
        // through the base class. It is virtual and still runs the file dialog's own version.
        static_cast<QDialog*>(dialog)->accept();
    });
    QTest::mouseClick(w.toolsPage().saveButton(), Qt::LeftButton);
    // The file may exist while it is still being written. The end of the file job is therefore
    // awaited separately before its content is read.
    ASSERT_TRUE(test_wait::until_serving_events([&] { return saveAs.count() == 1 && QFile::exists(file); }));
    ASSERT_TRUE(file_job_ended(w));
    ASSERT_TRUE(test_wait::until_serving_events([&] { return w.tabBar().tabText(0) == QStringLiteral("  capture"); }));
    {
        // The block closes the file again before the workspace is opened from it.
        QFile written(file);
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        EXPECT_EQ(written.read(8), QByteArray("ORBELQT5"));
    }
    EXPECT_TRUE(w.windowTitle().endsWith(QStringLiteral(" - capture")));

    // The tab closes without a question.
    modal_answer<QMessageBox> noQuestion([](QMessageBox* box) { click_box_button(box, QStringLiteral("Cancel")); });
    // The prepared answer keeps a wrongly asked question from hanging the test: it would be
    // cancelled and counted. It stays in place to the end and covers the closing of the window as
    // well.
    w.tabBar().onCloseCurrentTab();
    EXPECT_EQ(w.tabBar().tabCount(), 0);
    EXPECT_EQ(noQuestion.count(), 0);

    // Reopened: the same name, decoder and samples.
    ASSERT_TRUE(w.onOpen(file));
    // onOpen() may return while the file is still being loaded, so the tab is examined only after
    // the job has ended.
    ASSERT_TRUE(file_job_ended(w));
    ASSERT_EQ(w.tabBar().tabCount(), 1);
    EXPECT_EQ(w.tabBar().tabText(0), QStringLiteral("  capture"));
    Workspace* reopened = w.tabBar().getCurrentWorkspace();
    ASSERT_NE(reopened, nullptr);
    ASSERT_EQ(reopened->get_device()->get_script_manager().decoders_count(), 1);
    EXPECT_TRUE(test_wait::until_serving_events([&] { return decoder_row(w, decoderName) != nullptr; }));
    EXPECT_EQ(reopened->get_device()->get_trs_manager().get_available_samples(), samples);

    // Closing the window asks nothing. The window goes at once; while the
    // reopened decoder still runs, the close is done once it has ended.
    w.close();
    EXPECT_FALSE(w.isVisible());
    EXPECT_TRUE(test_wait::until_serving_events([&] { return w.tabBar().closingCount() == 0; }));
    EXPECT_EQ(noQuestion.count(), 0);
    // An ordinary close must not leave the crash mark set in the settings. A missing entry reads
    // as false and passes too.
    EXPECT_FALSE(readConfig(QStringLiteral("REPORTS/crash")).toBool());
}

// The export is paused at its first step, so that the tab is sure to be closed while the thread is
// at work, however fast the export is.
TEST_F(WindowTest, ClosingAWorkspaceStopsItsCsvExportBeforeDeletingIt)
{
    MainWindow& w = window();
    auto* ws = new Workspace(rm5_demo, nullptr);
    w.tabBar().onAdd(ws);
    ASSERT_TRUE(run_demo(w, *ws));

    // The exporter and its thread belong to the dock page and not to the tab, so both pointers can
    // still be used after the workspace is gone.
    ExportToCsvWidget* exporter = w.toolsPage().csvExport();
    ASSERT_NE(exporter, nullptr);
    ExportToCsvThread* thread = exporter->exportThread();
    // Atomic because the observer may set it from the export's thread while the test polls it
    // here.
    std::atomic<bool> paused{false};
    thread->setRunObserver([thread, &paused](MODE_EXPORT) {
        // The pause is asked for before the flag is set, so whoever sees the flag knows that the
        // request has been made.
        thread->pause();
        paused = true;
    });
    const QString file = path(QStringLiteral("closing.csv"));
    modal_answer<QFileDialog> target([&](QFileDialog* dialog) {
        dialog->selectFile(file);
        static_cast<QDialog*>(dialog)->accept();
    });
    modal_answer<QMessageBox> aborted([](QMessageBox* box) { click_box_button(box, QStringLiteral("Ok")); });
    // "Export as CSV" binds the popup to the current workspace; its own
    // button starts the export, which stops at its first step.
    emit w.toolsPage().exportButton()->pressed();
    ASSERT_TRUE(show_csv_page(*exporter, csv_page::channels));
    emit exporter->exportButton()->pressed();
    ASSERT_TRUE(test_wait::until_serving_events([&] { return paused.load(); }));
    // A paused thread still counts as running. This confirms that the close below meets a live
    // export.
    ASSERT_TRUE(thread->isRunning());

    // QPointer turns null when the object is destroyed, which shows the deletion without touching
    // the dead workspace.
    QPointer<Workspace> closing(ws);
    EXPECT_TRUE(w.tabBar().closeTabWithoutQuestion(0));
    // No events are served between the close and these checks. The thread must have ended and the
    // workspace must be deleted by the time the call returns, even though the export was paused.
    EXPECT_TRUE(closing.isNull());
    EXPECT_FALSE(thread->isRunning());
    // The observer refers to the local flag, and the thread object outlives this test. It is
    // removed once the thread has stopped.
    thread->setRunObserver(nullptr);
    // Gives the message about the aborted export time to appear and be answered while its answer
    // still exists. The result is not checked: the wait is there so that no box is left for the
    // next test.
    test_wait::until_serving_events([&] { return aborted.count() == 1; }, 5000);
    // A stopped export must not leave a partly written file under the chosen name.
    EXPECT_FALSE(QFileInfo::exists(file));
    // The window as the next test expects it: no popup left open.
    exporter->window()->hide();
}

/*
 * Drives DecodersManagerDialog and the main window's update check through their real handlers
 * against the local HTTPS server, then compares trees, record lists, buttons and files on disk.
 * serve_library() prepares both sides, populated_manager() opens the window and waits for its
 * check, and row_of() turns a name into a row, which works because list index and tree row match.
 * The window is a single shared instance, so TearDown() has to destroy it before the next test.
 * Modal dialogs are answered by modal_answer objects, which must exist before the call that opens
 * the dialog.
 */
#include "common/built_file.h"
#include "common/wait_serving_events.h"
#include "highlevel/mainwindow/mainwindow.h"
#include "highlevel/scripts/manager/decodersmanagerdialog.h"
#include "highlevel/scripts/manager/dialogsavedecoder.h"
#include "highlevel/scripts/manager/updatedecodersdialog.h"
#include "highlevel/scripts/update/handlerdownloaddecoder.h"
#include "highlevel/scripts/update/handlerupdatedecoders.h"
#include "highlevel/scripts/wizard/addwizard/addnewscriptwizard.h"
#include "modal_helper.h"
#include "script_library_fixture.h"
#include "vel_widgets/controls/vel_button.h"
#include "vel_widgets/controls/vel_customprogressbar.h"
#include "vel_widgets/controls/vel_lineedit.h"

#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

using script_library_test::modal_answer;

class ScriptManager : public script_library_test::fixture
{
protected:
    void SetUp() override
    {
        // The base part runs first, because settings is used right below.
        fixture::SetUp();
        // The editor is never started from these tests.
        ScriptEditorSet editor;
        editor.ask_atom_at_launch = false;
        editor.use_atom_as_editor = false;
        editor.editor_path = QString();
        settings->setScriptEditorSet(editor);
    }

    void TearDown() override
    {
        // instance(false) looks the window up without creating one, so a test that opened none
        // skips this block. The window has to be gone before the fixture is taken down and before
        // another test asks for an instance.
        if (DecodersManagerDialog* window = DecodersManagerDialog::instance(false)) {
            QPointer<DecodersManagerDialog> gone(window);
            window->close();
            EXPECT_TRUE(test_wait::until_serving_events([&] {
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                return gone.isNull();
            }));
        }
        fixture::TearDown();
    }

    // i2c.js 1.0 installed (1.1 online), uart.js up to date, spi only online.
    void serve_library()
    {
        install_downloaded(QStringLiteral("i2c.js"), QStringLiteral("I2C"), QStringLiteral("1.0"));
        install_downloaded(QStringLiteral("uart.js"), QStringLiteral("UART"), QStringLiteral("2.0"));
        serve_list(online_script(QStringLiteral("I2C"), QStringLiteral("1.1"),
                                 server->url(QStringLiteral("/i2c.js")).toString()) +
                   online_script(QStringLiteral("UART"), QStringLiteral("2.0"),
                                 server->url(QStringLiteral("/uart.js")).toString()) +
                   online_script(QStringLiteral("SPI"), QStringLiteral("1.0"),
                                 server->url(QStringLiteral("/spi.js")).toString()));
        // Only the two scripts that tests fetch get an answer. UART is up to date, so its address
        // is listed but has no content here.
        server->set(QStringLiteral("/i2c.js"),
                    script_text(QStringLiteral("I2C"), QStringLiteral("1.1"), QStringLiteral("Velomar")) +
                        "function on_decode_signals() {}\nfunction on_build_trigger() {}\n");
        server->set(QStringLiteral("/spi.js"),
                    script_text(QStringLiteral("SPI"), QStringLiteral("1.0"), QStringLiteral("Velomar")) +
                        "function on_decode_signals() {}\n");
    }

    // The manager after its check has filled both lists.
    DecodersManagerDialog* populated_manager()
    {
        DecodersManagerDialog* window = DecodersManagerDialog::instance(true);
        // Three conditions, since each alone can hold too early: the handler is idle, rows exist,
        // and there are as many rows as records. At least one script must be installed, or the row
        // count stays 0 and the wait times out. EXPECT is used because ASSERT cannot return from a
        // function with a result; after a timeout the window is returned all the same.
        EXPECT_TRUE(test_wait::until_serving_events([&] {
            return !window->updateHandler()->getInProgress() &&
                   window->libraryTree()->topLevelItemCount() > 0 &&
                   window->libraryList().size() == window->libraryTree()->topLevelItemCount();
        }));
        return window;
    }

    // Gives the first match, or -1 for an unknown name, so a result needs a check before it is
    // used as an index.
    static int row_of(const QList<DecoderInfo>& list, const QString& name)
    {
        for (int i = 0; i < list.size(); ++i) {
            if (list.at(i).name == name)
                return i;
        }
        return -1;
    }
};

TEST_F(ScriptManager, OneWindowAtATimeAndANewOneAfterClosing)
{
    DecodersManagerDialog* first = DecodersManagerDialog::instance(true);
    EXPECT_EQ(DecodersManagerDialog::instance(true), first);
    int windows = 0;
    // Counts the real windows, as equal pointers alone would not rule out a second one left on
    // screen.
    for (QWidget* w : QApplication::topLevelWidgets())
        windows += qobject_cast<DecodersManagerDialog*>(w) != nullptr;
    EXPECT_EQ(windows, 1);
    EXPECT_TRUE(first->isVisible());
    QPointer<DecodersManagerDialog> gone(first);
    first->close();
    ASSERT_TRUE(test_wait::until_serving_events([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return gone.isNull();
    }));
    // Closing also clears the shared pointer: a lookup finds nothing, and the next instance(true)
    // creates a window that TearDown() closes.
    EXPECT_EQ(DecodersManagerDialog::instance(false), nullptr);
    EXPECT_NE(DecodersManagerDialog::instance(true), nullptr);
}

TEST_F(ScriptManager, NeedUpdateRowsAreCheckedAndDriveTheUpdateButton)
{
    serve_library();
    DecodersManagerDialog* window = populated_manager();
    QTreeWidget* tree = window->libraryTree();
    const int i2c = row_of(window->libraryList(), QStringLiteral("I2C"));
    const int uart = row_of(window->libraryList(), QStringLiteral("UART"));
    ASSERT_GE(i2c, 0);
    ASSERT_GE(uart, 0);
    // Nobody has clicked yet, so the check marks come from the states: a NeedUpdate row starts
    // checked, an UpToDate row does not.
    EXPECT_EQ(tree->topLevelItem(i2c)->checkState(0), Qt::Checked);
    EXPECT_EQ(tree->topLevelItem(i2c)->text(5), QStringLiteral("better"));
    EXPECT_FALSE(tree->topLevelItem(i2c)->icon(5).isNull());
    EXPECT_EQ(tree->topLevelItem(uart)->checkState(0), Qt::Unchecked);
    EXPECT_EQ(tree->topLevelItem(uart)->text(5), QStringLiteral("Already up to date"));
    // Column 4 carries a value for an item delegate instead of plain text, so its type is tested
    // and not a string.
    EXPECT_TRUE(tree->topLevelItem(uart)
                    ->data(4, Qt::DisplayRole)
                    .canConvert<ProtocolCapabilitiesItemDelegatePrivate>());
    EXPECT_TRUE(window->updateButton()->isEnabled());
    // Only a checked NeedUpdate row enables it.
    tree->topLevelItem(uart)->setCheckState(0, Qt::Checked);
    // Now UART is the only checked row, and being up to date it does not count for the button.
    tree->topLevelItem(i2c)->setCheckState(0, Qt::Unchecked);
    EXPECT_FALSE(window->updateButton()->isEnabled());
    tree->topLevelItem(i2c)->setCheckState(0, Qt::Checked);
    EXPECT_TRUE(window->updateButton()->isEnabled());
    // I2C and UART are installed and therefore left out of the online tree.
    ASSERT_EQ(window->onlineTree()->topLevelItemCount(), 1);
    EXPECT_EQ(window->onlineTree()->topLevelItem(0)->text(1), QStringLiteral("SPI"));
}

// The footer tells of the fetch while it runs and ends with it: a list that
// cannot be fetched leaves "No internet connection", never "Fetching ...";
// a Refresh that reaches the list gives the footer to the progress bar.
TEST_F(ScriptManager, TheFooterEndsWithTheFetchOfTheOnlineList)
{
    // No online list is served yet, so the first check has to fail.
    install(QStringLiteral("uart.js"), QStringLiteral("UART"), QStringLiteral("2.0"));
    DecodersManagerDialog* window = populated_manager();
    const int uart = row_of(window->libraryList(), QStringLiteral("UART"));
    ASSERT_GE(uart, 0);
    EXPECT_EQ(window->libraryTree()->topLevelItem(uart)->text(5), QStringLiteral("No internet connection"));
    EXPECT_EQ(window->footerText()->text(), QStringLiteral("No internet connection"));
    EXPECT_TRUE(window->footerText()->isVisible());
    EXPECT_FALSE(window->progressBar()->isVisible());

    serve_list(online_script(QStringLiteral("UART"), QStringLiteral("2.0"),
                             server->url(QStringLiteral("/uart.js")).toString()));
    // Created after the first check is over, so it can only see the fetch that Refresh starts.
    QSignalSpy fetched(window->updateHandler(), &HandlerUpdateDecoders::ready);
    Vel_widgets::Vel_button* refresh = nullptr;
    // The button is found by its label, so a new wording makes the search fail and the ASSERT
    // below stop the test.
    for (Vel_widgets::Vel_button* button : window->findChildren<Vel_widgets::Vel_button*>()) {
        if (button->text() == QStringLiteral("Refresh"))
            refresh = button;
    }
    ASSERT_NE(refresh, nullptr);
    QTest::mouseClick(refresh, Qt::LeftButton);
    // Read right after the click, before the test waits for anything, so the text has to be set
    // when the fetch starts and not when it answers.
    EXPECT_EQ(window->footerText()->text(),
              QStringLiteral("Fetching online git repository for list of decoders..."));
    EXPECT_TRUE(window->footerText()->isVisible());
    ASSERT_TRUE(script_library_test::wait_for(fetched));
    // The bar and the footer text replace each other: once the bar is visible, the text must be
    // hidden.
    ASSERT_TRUE(test_wait::until_serving_events([&] { return window->progressBar()->isVisible(); }));
    EXPECT_FALSE(window->footerText()->isVisible());
    EXPECT_EQ(window->libraryTree()->topLevelItem(uart)->text(5), QStringLiteral("Already up to date"));
}

TEST_F(ScriptManager, DeletingMovesOnlineScriptsBackToTheOnlineList)
{
    serve_library();
    // Installed but absent from the online list, so deleting it must not create an online entry.
    install(QStringLiteral("mine.js"), QStringLiteral("Mine"), QStringLiteral("0.1"));
    DecodersManagerDialog* window = populated_manager();
    // Each row is looked up just before its deletion, because removing a row shifts those below
    // it.
    window->deleteLibraryRow(row_of(window->libraryList(), QStringLiteral("UART")));
    window->deleteLibraryRow(row_of(window->libraryList(), QStringLiteral("Mine")));
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("uart.js")));
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("mine.js")));
    EXPECT_EQ(row_of(window->libraryList(), QStringLiteral("UART")), -1);
    EXPECT_EQ(window->libraryList().size(), window->libraryTree()->topLevelItemCount());
    const QList<DecoderInfo> online = window->onlineList();
    ASSERT_EQ(online.size(), 2); // SPI, then UART; Mine was never online
    EXPECT_EQ(online.at(1).name, QStringLiteral("UART"));
    EXPECT_EQ(online.at(1).onlineVersion, QStringLiteral("2.0"));
    // The record again looks like one never installed: the online version stays, the state returns
    // to NewOnline and the path is cleared.
    EXPECT_EQ(online.at(1).state, DecoderInfo::NewOnline);
    EXPECT_TRUE(online.at(1).path.isEmpty());
    EXPECT_EQ(window->onlineTree()->topLevelItem(1)->text(2), QStringLiteral("2.0"));
}

TEST_F(ScriptManager, UpdatesOneScriptAndDownloadsAnotherEndToEnd)
{
    serve_library();
    DecodersManagerDialog* window = populated_manager();
    QSignalSpy updated(window->downloadHandler(), &HandlerDownloadDecoder::updateFinish);
    // No click is needed first, as the I2C row is checked from the start.
    window->onUpdate();
    ASSERT_TRUE(script_library_test::wait_for(updated));
    // updateFinish comes for a single file while the run may still be going. The download below
    // has to wait for its end, because a launch during a run is dropped.
    ASSERT_TRUE(test_wait::until_serving_events([&] { return !window->downloadHandler()->getInProgress(); }));
    const int i2c = row_of(window->libraryList(), QStringLiteral("I2C"));
    EXPECT_EQ(window->libraryList().at(i2c).version, QStringLiteral("1.1"));
    EXPECT_EQ(window->libraryList().at(i2c).state, DecoderInfo::UpToDate);
    EXPECT_EQ(window->libraryTree()->topLevelItem(i2c)->text(2), QStringLiteral("1.1"));
    // Reads the file itself, since the record could show 1.1 without new content on disk.
    EXPECT_TRUE(file_bytes(QStringLiteral("i2c.js")).contains("<VERSION>1.1</VERSION>"));
    // I2C was the only row to update, so nothing is left for the button.
    EXPECT_FALSE(window->updateButton()->isEnabled());

    // Row 0 is SPI, the one entry of the online tree.
    window->onlineTree()->topLevelItem(0)->setCheckState(0, Qt::Checked);
    QSignalSpy downloaded(window->downloadHandler(), &HandlerDownloadDecoder::downloadFinish);
    window->onDownload();
    EXPECT_FALSE(window->libraryTree()->isEnabled()); // trees locked during the transfer
    ASSERT_TRUE(script_library_test::wait_for(downloaded));
    // Unlocking is waited for separately, since it may follow downloadFinish only later.
    ASSERT_TRUE(test_wait::until_serving_events([&] { return window->libraryTree()->isEnabled(); }));
    // SPI has moved from the online tree to the library tree checked next.
    EXPECT_EQ(window->onlineTree()->topLevelItemCount(), 0);
    const int spi = row_of(window->libraryList(), QStringLiteral("SPI"));
    ASSERT_GE(spi, 0);
    EXPECT_EQ(window->libraryList().at(spi).path, QStringLiteral("spi.js"));
    EXPECT_EQ(window->libraryTree()->topLevelItem(spi)->text(5), QStringLiteral("Already up to date"));
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("spi.js")));
}

TEST_F(ScriptManager, ProgressWithoutATotalShowsABusyBar)
{
    DecodersManagerDialog* window = DecodersManagerDialog::instance(true);
    // The slot is called directly, without a transfer: 50 of 200 bytes is 25 percent.
    window->onDownloadProgress(50, 200);
    EXPECT_EQ(window->progressBar()->value(), 25);
    // With a total of 0 no percentage can be formed, so the bar turns to its busy form.
    window->onDownloadProgress(50, 0);
    EXPECT_TRUE(window->progressBar()->isIndefinite());
    window->onDownloadInProgress(false);
    // Once the busy loop has ended.
    EXPECT_TRUE(test_wait::until_serving_events([&] { return !window->progressBar()->isIndefinite(); }));
    // Back to 0, so the 25 from above does not linger in the next transfer.
    EXPECT_EQ(window->progressBar()->value(), 0);
}

TEST_F(ScriptManager, EditCopyReplacesTheWholeTarget)
{
    serve_library();
    DecodersManagerDialog* window = populated_manager();
    const int uart = row_of(window->libraryList(), QStringLiteral("UART"));
    // onEditCopy() works on the current row, not on check marks.
    window->libraryTree()->setCurrentItem(window->libraryTree()->topLevelItem(uart));
    // A longer file appeared under the chosen name after the library's last scan.
    write_script(QStringLiteral("copy.js"), QByteArray(4000, 'x'));
    // Set up before onEditCopy(), which does not return until the dialog is closed. The name goes
    // into the second line edit and is given without suffix: "copy" becomes copy.js. done() with
    // Save ends the dialog as its save button would.
    modal_answer<DialogSaveDecoder> save([](DialogSaveDecoder* dialog) {
        dialog->findChildren<Vel_widgets::Vel_lineedit*>().at(1)->setText(QStringLiteral("copy"));
        dialog->done(QMessageBox::Save);
    });
    window->onEditCopy();
    EXPECT_EQ(save.count(), 1);
    // The copy is the source plus one line break. If the old 4000 bytes were overwritten without
    // being cut off, a tail of x would remain and the comparison would fail.
    EXPECT_EQ(file_bytes(QStringLiteral("copy.js")), file_bytes(QStringLiteral("uart.js")) + "\n");
}

TEST_F(ScriptManager, AFailedNewScriptIsReportedAndOpensNoEditor)
{
    ScriptEditorSet editor = settings->getScriptEditorSet();
    // The path is handed through the environment to the program set as editor below. At the end a
    // missing file is taken as the sign that no editor was started.
    const QString recorded = data.path() + QStringLiteral("/recorded.txt");
    editor.editor_path = builtFile(ZELVARO_ARGUMENT_RECORDER);
    settings->setScriptEditorSet(editor);
    qputenv("ZELVARO_RECORDED_ARGUMENTS", recorded.toLocal8Bit());
    // Occupies the name the wizard is about to choose, which makes creating the script fail.
    write_script(QStringLiteral("taken.js"), "// someone's script");
    DecodersManagerDialog* window = DecodersManagerDialog::instance(true);
    modal_answer<AddNewScriptWizard> wizard([](AddNewScriptWizard* w) {
        w->setField(QStringLiteral("FileName"), QStringLiteral("taken"));
        w->accept();
    });
    QString reported;
    // The second dialog opens after the wizard, within the same onNew() call, so both helpers have
    // to be ready beforehand. The text is copied while the box is still open, because the box may
    // be gone afterwards.
    modal_answer<QMessageBox> report([&](QMessageBox* box) {
        reported = box->informativeText();
        box->reject();
    });
    window->onNew();
    // Removed before the checks, so neither later tests nor programs they start inherit it.
    qunsetenv("ZELVARO_RECORDED_ARGUMENTS");
    EXPECT_EQ(wizard.count(), 1);
    EXPECT_EQ(report.count(), 1);
    EXPECT_TRUE(reported.contains(QStringLiteral("taken.js")));
    EXPECT_EQ(file_bytes(QStringLiteral("taken.js")), QByteArray("// someone's script"));
    EXPECT_FALSE(QFile::exists(recorded));
}

TEST_F(ScriptManager, MainWindowChecksTheListAndOpensTheUpdateDialogAndTheManager)
{
    serve_library();
    MainWindow window;
    // Connected before the request, so a signal that comes early is counted too.
    signal_counter ready(window.decodersUpdateHandler(), &HandlerUpdateDecoders::ready);
    window.onUpdateDecRequest(true);
    ASSERT_TRUE(script_library_test::wait_for(ready));
    UpdateDecodersDialog* dialog = nullptr;
    ASSERT_TRUE(test_wait::until_serving_events([&] {
        // Looked up anew on each poll, because the dialog appears only some time after the list is
        // ready. The row count is read last, once a dialog is known to exist and be visible.
        dialog = window.findChild<UpdateDecodersDialog*>();
        return dialog && dialog->isVisible() && dialog->updateTree()->topLevelItemCount() == 1;
    }));
    EXPECT_EQ(dialog->updateTree()->topLevelItem(0)->text(1), QStringLiteral("I2C"));
    // The dialog deletes itself on closing, so the pointer must not be used after that.
    EXPECT_TRUE(dialog->testAttribute(Qt::WA_DeleteOnClose));
    dialog->onLater();

    window.onProtocolsManager();
    // instance(false) creates nothing, so a non-null result proves that onProtocolsManager()
    // opened the window. MainWindow is destroyed at the end of this body, before TearDown() looks
    // for the manager.
    DecodersManagerDialog* manager = DecodersManagerDialog::instance(false);
    ASSERT_NE(manager, nullptr);
    EXPECT_TRUE(manager->isVisible());
}

} // namespace

/*
 * Checks the dialog that lists new and updated online scripts: its rows and ticks, what applying
 * fetches, how progress is shown, and what closing it remembers. SetUp prepares two installed
 * scripts, a cache file and a served list before a dialog exists, because the dialog runs its own
 * check and fills its two trees from the result. Tests therefore wait in the event loop for the
 * rows before touching them. After onApply they wait on the downloader's progress flag, or on the
 * dialog closing, and then compare the files on disk.
 */
#include "common/wait_serving_events.h"
#include "highlevel/scripts/manager/updatedecodersdialog.h"
#include "highlevel/scripts/update/handlerdownloaddecoder.h"
#include "highlevel/scripts/update/handlerupdatedecoders.h"
#include "script_library_fixture.h"
#include "vel_widgets/controls/vel_customprogressbar.h"

#include <QPointer>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

class UpdateDialog : public script_library_test::fixture
{
protected:
    // Two installed scripts with updates, two new online scripts (the cache
    // already holds one older online script, so these count as newly added).
    void SetUp() override
    {
        // The base comes first: it provides the server and the library folder used below.
        fixture::SetUp();
        install_downloaded(QStringLiteral("a.js"), QStringLiteral("A"), QStringLiteral("1.0"));
        install_downloaded(QStringLiteral("b.js"), QStringLiteral("B"), QStringLiteral("1.0"));
        QFile cache(HandlerUpdateDecoders::cacheFilePath());
        ASSERT_TRUE(cache.open(QIODevice::WriteOnly));
        cache.write(HandlerUpdateDecoders::cacheBytes({}));
        // Closing flushes the buffered bytes, so a check started later reads the whole cache.
        cache.close();
        serve_list(online_script(QStringLiteral("A"), QStringLiteral("1.1"),
                                 server->url(QStringLiteral("/a.js")).toString()) +
                   online_script(QStringLiteral("B"), QStringLiteral("1.1"),
                                 server->url(QStringLiteral("/b.js")).toString()) +
                   online_script(QStringLiteral("C"), QStringLiteral("1.0"),
                                 server->url(QStringLiteral("/c.js")).toString()) +
                   online_script(QStringLiteral("D"), QStringLiteral("1.0"),
                                 server->url(QStringLiteral("/d.js")).toString()));
        // Each body spells its own path, as in "// /a.js", so the bytes of an installed file tell
        // which address it was fetched from.
        for (const char* name : {"/a.js", "/b.js", "/c.js", "/d.js"})
            server->set(QLatin1String(name), QByteArray("// ") + name);
    }

    // A shown dialog whose own check has filled both trees.
    std::unique_ptr<UpdateDecodersDialog> populated_dialog()
    {
        // Uses EXPECT, since a fatal ASSERT cannot stand in a function that returns a value. After
        // a timeout the caller still gets the dialog, with its trees unfilled.
        auto dialog = std::make_unique<UpdateDecodersDialog>();
        dialog->show();
        EXPECT_TRUE(
            test_wait::until_serving_events([&] { return dialog->updateTree()->topLevelItemCount() == 2; }));
        return dialog;
    }
};

TEST_F(UpdateDialog, ListsNewAndUpdatedScriptsWithTicks)
{
    auto dialog = populated_dialog();
    QTreeWidget* newly = dialog->newlyTree();
    QTreeWidget* update = dialog->updateTree();
    // Fatal, because the checks below dereference rows that would be null in a shorter tree.
    ASSERT_EQ(newly->topLevelItemCount(), 2);
    EXPECT_EQ(newly->topLevelItem(0)->text(1), QStringLiteral("C"));
    EXPECT_EQ(newly->topLevelItem(0)->text(2), QStringLiteral("1.0"));
    EXPECT_EQ(newly->topLevelItem(0)->checkState(0), Qt::Checked);
    // The update tree shows the installed version and the new release notes.
    EXPECT_EQ(update->topLevelItem(1)->text(1), QStringLiteral("B"));
    // The list offers 1.1, but this column keeps the 1.0 that is installed.
    EXPECT_EQ(update->topLevelItem(1)->text(2), QStringLiteral("1.0"));
    EXPECT_EQ(update->topLevelItem(1)->text(4), QStringLiteral("better"));
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Zelvaro: Protocols"));
}

TEST_F(UpdateDialog, TickedRowsAreFetchedBottomUpUpdatesFirstAndTheDialogCloses)
{
    auto dialog = populated_dialog();
    dialog->newlyTree()->topLevelItem(0)->setCheckState(0, Qt::Unchecked); // C stays
    QPointer<UpdateDecodersDialog> watched(dialog.get());
    // The dialog's check has already asked for the list. Counting those requests now leaves only
    // the downloads in the comparison below.
    const int list_requests = server->requests().size();
    dialog->onApply();
    // onApply has to mark the downloader busy before it returns, or this wait would end before the
    // first download.
    ASSERT_TRUE(test_wait::until_serving_events([&] { return !dialog->downloader()->getInProgress(); }));
    // The update tree goes first, from its last row up: B, then A. In the other tree only D is
    // still ticked.
    EXPECT_EQ(server->requests().mid(list_requests),
              (QStringList{QStringLiteral("/b.js"), QStringLiteral("/a.js"), QStringLiteral("/d.js")}));
    // One row is left: the dialog stays open.
    EXPECT_TRUE(dialog->isVisible());
    // A fetched row leaves its tree, so what remains is what was not ticked.
    EXPECT_EQ(dialog->updateTree()->topLevelItemCount(), 0);
    ASSERT_EQ(dialog->newlyTree()->topLevelItemCount(), 1);
    EXPECT_EQ(file_bytes(QStringLiteral("a.js")), QByteArray("// /a.js"));
    EXPECT_EQ(file_bytes(QStringLiteral("d.js")), QByteArray("// /d.js"));

    dialog->newlyTree()->topLevelItem(0)->setCheckState(0, Qt::Checked);
    dialog->onApply();
    // C was the last row, and with both trees empty the dialog closes by itself.
    ASSERT_TRUE(test_wait::until_serving_events([&] { return !dialog->isVisible(); }));
    EXPECT_EQ(file_bytes(QStringLiteral("c.js")), QByteArray("// /c.js"));
}

TEST_F(UpdateDialog, NothingTickedFetchesNothing)
{
    auto dialog = populated_dialog();
    for (QTreeWidget* tree : {dialog->newlyTree(), dialog->updateTree()}) {
        for (int row = 0; row < tree->topLevelItemCount(); ++row)
            tree->topLevelItem(row)->setCheckState(0, Qt::Unchecked);
    }
    // Attached before onApply, so that even a signal emitted inside that call would be counted.
    QSignalSpy progress(dialog->downloader(), &HandlerDownloadDecoder::progressStateChange);
    dialog->onApply();
    EXPECT_EQ(progress.count(), 0);
}

TEST_F(UpdateDialog, ProgressShowsPercentOrABusyBar)
{
    auto dialog = populated_dialog();
    Vel_widgets::Vel_customprogressbar* bar = dialog->progressBar();
    struct progress_case
    {
        qint64 received;
        qint64 total;
        int value;
        bool busy;
    };
    // With a known total the value is a percentage: 50 of 200 gives 25. Bytes received against a
    // total of 0 or -1 make the bar busy, while -1 of -1 is an idle bar at 0. The order matters: a
    // plain case follows the busy ones, so leaving the busy state is tested as well.
    for (const progress_case& c : {progress_case{50, 200, 25, false}, progress_case{0, 200, 0, false},
                                   progress_case{-1, -1, 0, false}, progress_case{10, 0, 0, true},
                                   progress_case{10, -1, 0, true}, progress_case{200, 200, 100, false}}) {
        dialog->onDownloadProgress(c.received, c.total);
        // A busy loop switched off runs until its next step.
        EXPECT_TRUE(test_wait::until_serving_events([&] { return bar->isIndefinite() == c.busy; }))
            << c.received << "/" << c.total;
        // A busy bar has no meaningful value, so the one in the table is not compared.
        if (!c.busy) {
            EXPECT_EQ(bar->value(), c.value) << c.received << "/" << c.total;
        }
    }
}

TEST_F(UpdateDialog, IgnoreRemembersTheAnnouncementLaterDoesNot)
{
    {
        // After onLater a fresh check still reports both new scripts. The block ends the first
        // dialog and its check before the second dialog is built.
        auto dialog = populated_dialog();
        dialog->onLater();
        HandlerUpdateDecoders check;
        // The counter is attached before launch, as the signal comes from a worker thread and
        // could otherwise be missed.
        signal_counter ready(&check, &HandlerUpdateDecoders::ready);
        check.launch(false);
        ASSERT_TRUE(script_library_test::wait_for(ready));
        EXPECT_EQ(check.getNewlyAdded().size(), 2);
    }
    auto dialog = populated_dialog();
    // This is the choice that remembers: the next check no longer reports C and D as new.
    dialog->onCancel();
    EXPECT_FALSE(dialog->isVisible());
    HandlerUpdateDecoders check;
    signal_counter ready(&check, &HandlerUpdateDecoders::ready);
    check.launch(false);
    ASSERT_TRUE(script_library_test::wait_for(ready));
    EXPECT_TRUE(check.getNewlyAdded().isEmpty());
    // Updates are announced until they are made.
    EXPECT_EQ(check.getNeededUp().size(), 2);
}

// A script of the user's own under a name of the list, and a downloaded
// script the user has edited since: the first is not that script at all,
// the second is offered unticked, and an update made anyway keeps the
// user's file beside the new one.
TEST_F(UpdateDialog, TheUsersOwnWorkIsNeverReplacedUnasked)
{
    // The author "Me" differs from the list's "Velomar", which is what makes this another script
    // despite the equal name.
    install(QStringLiteral("i2c.js"), QStringLiteral("I2C"), QStringLiteral("1.0"), QStringLiteral("Me"));
    const QByteArray own_i2c = file_bytes(QStringLiteral("i2c.js"));
    install_downloaded(QStringLiteral("e.js"), QStringLiteral("E"), QStringLiteral("1.0"));
    // Written without renewing the digest, so the remembered one still belongs to the bytes before
    // the change. That difference marks the file as edited.
    write_script(QStringLiteral("e.js"), file_bytes(QStringLiteral("e.js")) + "// my change\n");
    const QByteArray edited_e = file_bytes(QStringLiteral("e.js"));
    // This replaces the list from SetUp and leaves B out, so the two updates to wait for are A and
    // E.
    serve_list(online_script(QStringLiteral("A"), QStringLiteral("1.1"),
                             server->url(QStringLiteral("/a.js")).toString()) +
               online_script(QStringLiteral("E"), QStringLiteral("1.1"),
                             server->url(QStringLiteral("/e.js")).toString()) +
               online_script(QStringLiteral("I2C"), QStringLiteral("9.9"),
                             server->url(QStringLiteral("/i2c.js")).toString()));
    server->set(QStringLiteral("/e.js"), QByteArray("// /e.js"));
    server->set(QStringLiteral("/i2c.js"), QByteArray("// /i2c.js"));

    auto dialog = std::make_unique<UpdateDecodersDialog>();
    dialog->show();
    ASSERT_TRUE(
        test_wait::until_serving_events([&] { return dialog->updateTree()->topLevelItemCount() == 2; }));
    QTreeWidget* update = dialog->updateTree();
    QStringList ticked;
    QStringList unticked;
    for (int row = 0; row < update->topLevelItemCount(); ++row) {
        const QTreeWidgetItem* item = update->topLevelItem(row);
        (item->checkState(0) == Qt::Checked ? ticked : unticked) << item->text(1);
    }
    EXPECT_EQ(ticked, QStringList{QStringLiteral("A")});
    EXPECT_EQ(unticked, QStringList{QStringLiteral("E")});
    // The maker's I2C is a new script beside the user's, not an update of it.
    QStringList newly;
    for (int row = 0; row < dialog->newlyTree()->topLevelItemCount(); ++row)
        newly << dialog->newlyTree()->topLevelItem(row)->text(1);
    EXPECT_EQ(newly, QStringList{QStringLiteral("I2C")});
    // Unticked so that A is the only row to be fetched by the first onApply.
    dialog->newlyTree()->topLevelItem(0)->setCheckState(0, Qt::Unchecked);

    dialog->onApply();
    ASSERT_TRUE(test_wait::until_serving_events([&] { return !dialog->downloader()->getInProgress(); }));
    // Both files are compared byte for byte with the copies taken before the dialog was opened.
    EXPECT_EQ(file_bytes(QStringLiteral("e.js")), edited_e);
    EXPECT_EQ(file_bytes(QStringLiteral("i2c.js")), own_i2c);
    // The ticked A is updated; what it replaced is kept all the same.
    EXPECT_EQ(file_bytes(QStringLiteral("a.js")), QByteArray("// /a.js"));
    // The served A has no header, so finding version 1.0 here shows that the backup holds the
    // replaced file.
    EXPECT_TRUE(file_bytes(QStringLiteral("a.js.bak")).contains("<VERSION>1.0</VERSION>"));

    // Ticked by the user, E is updated and the edited file stays beside it.
    ASSERT_EQ(update->topLevelItemCount(), 1);
    // The row of A left the tree after its download, so row 0 is now E.
    update->topLevelItem(0)->setCheckState(0, Qt::Checked);
    dialog->onApply();
    ASSERT_TRUE(test_wait::until_serving_events([&] { return !dialog->downloader()->getInProgress(); }));
    EXPECT_EQ(file_bytes(QStringLiteral("e.js")), QByteArray("// /e.js"));
    // The backup has to equal the edited text, with the user's added line, and not the version
    // first downloaded.
    EXPECT_EQ(file_bytes(QStringLiteral("e.js.bak")), edited_e);
}

} // namespace

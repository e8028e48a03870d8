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
        fixture::SetUp();
        install(QStringLiteral("a.js"), QStringLiteral("A"), QStringLiteral("1.0"));
        install(QStringLiteral("b.js"), QStringLiteral("B"), QStringLiteral("1.0"));
        QFile cache(HandlerUpdateDecoders::cacheFilePath());
        ASSERT_TRUE(cache.open(QIODevice::WriteOnly));
        cache.write(HandlerUpdateDecoders::cacheBytes({}));
        cache.close();
        serve_list(online_script(QStringLiteral("A"), QStringLiteral("1.1"),
                                 server->url(QStringLiteral("/a.js")).toString()) +
                   online_script(QStringLiteral("B"), QStringLiteral("1.1"),
                                 server->url(QStringLiteral("/b.js")).toString()) +
                   online_script(QStringLiteral("C"), QStringLiteral("1.0"),
                                 server->url(QStringLiteral("/c.js")).toString()) +
                   online_script(QStringLiteral("D"), QStringLiteral("1.0"),
                                 server->url(QStringLiteral("/d.js")).toString()));
        for (const char* name : {"/a.js", "/b.js", "/c.js", "/d.js"})
            server->set(QLatin1String(name), QByteArray("// ") + name);
    }

    // A shown dialog whose own check has filled both trees.
    std::unique_ptr<UpdateDecodersDialog> populated_dialog()
    {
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
    ASSERT_EQ(newly->topLevelItemCount(), 2);
    EXPECT_EQ(newly->topLevelItem(0)->text(1), QStringLiteral("C"));
    EXPECT_EQ(newly->topLevelItem(0)->text(2), QStringLiteral("1.0"));
    EXPECT_EQ(newly->topLevelItem(0)->checkState(0), Qt::Checked);
    // The update tree shows the installed version and the new release notes.
    EXPECT_EQ(update->topLevelItem(1)->text(1), QStringLiteral("B"));
    EXPECT_EQ(update->topLevelItem(1)->text(2), QStringLiteral("1.0"));
    EXPECT_EQ(update->topLevelItem(1)->text(4), QStringLiteral("better"));
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Zelvaro: Protocols"));
}

TEST_F(UpdateDialog, TickedRowsAreFetchedBottomUpUpdatesFirstAndTheDialogCloses)
{
    auto dialog = populated_dialog();
    dialog->newlyTree()->topLevelItem(0)->setCheckState(0, Qt::Unchecked); // C stays
    QPointer<UpdateDecodersDialog> watched(dialog.get());
    const int list_requests = server->requests().size();
    dialog->onApply();
    ASSERT_TRUE(test_wait::until_serving_events([&] { return !dialog->downloader()->getInProgress(); }));
    EXPECT_EQ(server->requests().mid(list_requests),
              (QStringList{QStringLiteral("/b.js"), QStringLiteral("/a.js"), QStringLiteral("/d.js")}));
    // One row is left: the dialog stays open.
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->updateTree()->topLevelItemCount(), 0);
    ASSERT_EQ(dialog->newlyTree()->topLevelItemCount(), 1);
    EXPECT_EQ(file_bytes(QStringLiteral("a.js")), QByteArray("// /a.js"));
    EXPECT_EQ(file_bytes(QStringLiteral("d.js")), QByteArray("// /d.js"));

    dialog->newlyTree()->topLevelItem(0)->setCheckState(0, Qt::Checked);
    dialog->onApply();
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
    for (const progress_case& c : {progress_case{50, 200, 25, false}, progress_case{0, 200, 0, false},
                                   progress_case{-1, -1, 0, false}, progress_case{10, 0, 0, true},
                                   progress_case{10, -1, 0, true}, progress_case{200, 200, 100, false}}) {
        dialog->onDownloadProgress(c.received, c.total);
        EXPECT_EQ(bar->isIndefinite(), c.busy) << c.received << "/" << c.total;
        if (!c.busy) {
            EXPECT_EQ(bar->value(), c.value) << c.received << "/" << c.total;
        }
    }
}

TEST_F(UpdateDialog, IgnoreRemembersTheAnnouncementLaterDoesNot)
{
    {
        auto dialog = populated_dialog();
        dialog->onLater();
        HandlerUpdateDecoders check;
        signal_counter ready(&check, &HandlerUpdateDecoders::ready);
        check.launch(false);
        ASSERT_TRUE(script_library_test::wait_for(ready));
        EXPECT_EQ(check.getNewlyAdded().size(), 2);
    }
    auto dialog = populated_dialog();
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

} // namespace

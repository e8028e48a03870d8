// The tab bar's file commands: open refusals, save naming, failed writes,
// the close questions and "Save and close" on another tab.

#include "tabbar_fixture.h"

#include "script_library/modal_helper.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QTabWidget>

using namespace tabbar_test;
using script_library_test::click_box_button;
using script_library_test::modal_answer;

namespace {

// Gives an empty array when the file cannot be opened and fewer bytes when it is shorter than
// size, so a comparison with the expected start then fails by itself.
QByteArray file_start(const QString& path, int size)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.read(size);
}

} // namespace

TEST_F(TabBarTest, OpenRefusalsShowTheirBoxAndKeepTheTabs)
{
    add(QStringLiteral("first"))->set_modified(false);
    // The saved tab stays open on capture.orbel, which is what the "already open" row below relies
    // on.
    ASSERT_TRUE(finished(*bar, [&] { return bar->onSave(path(QStringLiteral("capture.orbel"))); }));
    // Files that are there but whose names do not end with ".orbel".
    for (const QString& name : {QStringLiteral("x.ORBEL"), QStringLiteral("xorbel")}) {
        // The files exist and begin as a saved workspace does, so the refusal can only come from
        // the name: one has the suffix in capitals, the other lacks the dot.
        QFile named(path(name));
        ASSERT_TRUE(named.open(QIODevice::WriteOnly));
        named.write("ORBELQT5");
    }
    struct row
    {
        QString file;
        QString informative; // empty: no box at all
    };
    const row rows[] = {
        {path(QStringLiteral("x.ORBEL")), QStringLiteral("Error <br> This is not an .orbel file")},
        {path(QStringLiteral("xorbel")), QStringLiteral("Error <br> This is not an .orbel file")},
        {path(QStringLiteral("capture.orbel")), QStringLiteral("This file capture is already open.")},
        {path(QStringLiteral("missing.orbel")), QString()},
        {QString(), QString()},
    };
    for (const row& r : rows) {
        // Fresh for each row, so it stays empty when no box appears and then equals the empty text
        // expected for the missing file and the empty path.
        QString seen;
        modal_answer<QMessageBox> answer([&](QMessageBox* box) {
            seen = box->informativeText();
            click_box_button(box, QStringLiteral("Close"));
        });
        EXPECT_FALSE(bar->onOpen(r.file)) << r.file.toStdString();
        EXPECT_EQ(seen, r.informative) << r.file.toStdString();
        EXPECT_EQ(answer.count(), r.informative.isEmpty() ? 0 : 1);
        EXPECT_EQ(bar->tabCount(), 1);
    }
}

TEST_F(TabBarTest, SavingNamesTheTabAfterTheFileAndMakesTheNameUnique)
{
    // Takes the name "capture" first, so the second tab, saved as capture.orbel, has to become
    // "capture (1)" while its path keeps the plain file name.
    add(QStringLiteral("capture"))->set_modified(false);
    Workspace* second = add(QStringLiteral("RM5 Workspace"), rm5_demo);
    ASSERT_TRUE(finished(*bar, [&] { return bar->onSave(path(QStringLiteral("capture.orbel"))); }));
    const WorkspaceFileSet info = second->get_file_info();
    EXPECT_EQ(info.name, QStringLiteral("capture (1)"));
    EXPECT_EQ(info.path, path(QStringLiteral("capture.orbel")));
    EXPECT_TRUE(info.saved);
    EXPECT_EQ(bar->tabText(1), QStringLiteral("  capture (1)"));
    EXPECT_EQ(bar->tabWidget()->tabToolTip(1), path(QStringLiteral("capture.orbel")));
    EXPECT_EQ(file_start(info.path, 8), QByteArray("ORBELQT5"));
    // value(0) gives an empty string for an empty list, so a missing entry fails the comparison
    // instead of reading out of range.
    EXPECT_EQ(settings->getRecentFiles(AppSettings::file_type::workspace).value(0), info.path);
    // The second tab is saved by now. The first has never been written to a file, so clearing its
    // modified flag alone does not take it out of the count.
    EXPECT_EQ(bar->countUnsavedWorkspaces(), 1);

    // Reopening the file in a fresh bar gives the file's name.
    AnsweredTabBar other;
    // No other tab holds the name here, so the number in brackets is gone: it belonged to the tab,
    // not to the file.
    ASSERT_TRUE(finished(other, [&] { return other.onOpen(info.path); }));
    EXPECT_EQ(other.tabText(0), QStringLiteral("  capture"));
}

TEST_F(TabBarTest, AFailedWriteKeepsTheTabUnsavedAndSaysSo)
{
    Workspace* ws = add(QStringLiteral("RM5 Workspace"), rm5_demo);
    // Two ways to fail: a name without the suffix, and a folder that does not exist. Both rows use
    // the same workspace, so the second also shows that the first failure left it able to try
    // again.
    const QStringList targets = {path(QStringLiteral("no-suffix")),
                                 path(QStringLiteral("missing-folder/capture.orbel"))};
    for (const QString& target : targets) {
        QString shown;
        modal_answer<QMessageBox> answer([&](QMessageBox* box) {
            shown = box->text();
            click_box_button(box, QStringLiteral("Close"));
        });
        EXPECT_FALSE(finished(*bar, [&] { return bar->onSave(target); }));
        EXPECT_EQ(answer.count(), 1) << target.toStdString();
        EXPECT_FALSE(shown.isEmpty());
        const WorkspaceFileSet info = ws->get_file_info();
        EXPECT_EQ(info.name, QStringLiteral("RM5 Workspace"));
        EXPECT_TRUE(info.path.isEmpty());
        EXPECT_FALSE(info.saved);
        // The star marks unsaved work; it must still be there, with the old name, after each
        // failure.
        EXPECT_EQ(bar->tabText(0), QStringLiteral("  RM5 Workspace*"));
        EXPECT_TRUE(settings->getRecentFiles(AppSettings::file_type::workspace).isEmpty());
    }
    // Closing still asks, so the work is not lost.
    bar->answers = {2};
    EXPECT_FALSE(bar->tabClose(0));
    // The list holds this one question, so the failed saves asked nothing of their own.
    EXPECT_EQ(bar->questions, QStringList{QStringLiteral("  RM5 Workspace*")});
}

TEST_F(TabBarTest, CloseAllStopsAtTheFirstCancel)
{
    add(QStringLiteral("a"));
    add(QStringLiteral("b"));
    add(QStringLiteral("c"));
    // Answer 1 closes a tab without saving and 2 cancels: "a" goes, "b" stays, and "c" is never
    // asked about.
    bar->answers = {1, 2};
    EXPECT_FALSE(bar->onCloseAllWorkspaces());
    EXPECT_EQ(bar->tabCount(), 2);
    EXPECT_EQ(bar->questions, (QStringList{QStringLiteral("  a*"), QStringLiteral("  b*")}));
    EXPECT_EQ(bar->getWorkspaceNames(), (QStringList{QStringLiteral("b"), QStringLiteral("c")}));
    // The first round used up its answers, so the two tabs left need two new ones.
    bar->answers = {1, 1};
    EXPECT_TRUE(bar->onCloseAllWorkspaces());
    EXPECT_EQ(bar->tabCount(), 0);
}

TEST_F(TabBarTest, SaveAndCloseOnAnotherTabSavesThatTabsWorkspace)
{
    Workspace* first = add(QStringLiteral("first"));
    const QString firstPath = path(QStringLiteral("first.orbel"));
    ASSERT_TRUE(finished(*bar, [&] { return bar->onSave(firstPath); }));
    // Without a change since the save, closing would have nothing to ask about.
    first->set_modified(true);
    // The file is spoilt, so that only a new write makes it whole again.
    {
        QFile spoilt(firstPath);
        ASSERT_TRUE(spoilt.open(QIODevice::WriteOnly | QIODevice::Truncate));
        spoilt.write("junk");
    }
    // The new tab becomes the current one, so closing tab 0 has to save a workspace that is not
    // current.
    Workspace* current = add(QStringLiteral("current"));
    ASSERT_EQ(bar->getCurrentWorkspace(), current);
    // Turns null when the workspace is deleted; the plain pointer must not be used after the
    // close.
    QPointer<Workspace> closing(first);
    // Answer 0 saves first, so tabClose returns false while the file is still being written, and
    // the tab goes only later.
    bar->answers = {0};
    // The workspace already has a path, so no file dialog should open. If one does, it is
    // rejected, so that the test goes on and the count below shows it.
    modal_answer<QFileDialog> noDialog([](QFileDialog* dialog) { dialog->reject(); });
    // The tab goes once its file is written whole.
    EXPECT_TRUE(finished(*bar, [&] { return !bar->tabClose(0) && bar->isFileBusy(); }));
    EXPECT_EQ(noDialog.count(), 0);
    EXPECT_TRUE(closing.isNull());
    EXPECT_EQ(file_start(firstPath, 8), QByteArray("ORBELQT5"));
    // Shows that the save did not go to the current tab by mistake.
    EXPECT_TRUE(current->get_file_info().path.isEmpty());
    EXPECT_EQ(bar->workspaces(), QList<Workspace*>{current});
}

TEST_F(TabBarTest, ADuplicateAsksBeforeClosingAndHasNoPath)
{
    Workspace* source = add(QStringLiteral("source"));
    ASSERT_TRUE(finished(*bar, [&] { return bar->onSave(path(QStringLiteral("source.orbel"))); }));
    // The lambda answers with isFileBusy, which tells whether duplicating has started a file job
    // to wait for.
    ASSERT_TRUE(finished(*bar, [&] {
        bar->onDuplicate();
        return bar->isFileBusy();
    }));
    // Stops the test here if the copy is missing, since at(1) below needs two entries.
    ASSERT_EQ(bar->tabCount(), 2);
    Workspace* copy = bar->workspaces().at(1);
    EXPECT_NE(copy, source);
    EXPECT_EQ(copy->get_file_info().name, QStringLiteral("source (1)"));
    EXPECT_TRUE(copy->get_file_info().path.isEmpty());
    // The source was saved, so the one counted is the copy, which has no file yet.
    EXPECT_EQ(bar->countUnsavedWorkspaces(), 1);
    // Cancelling keeps the copy open; the single question shows that it was not closed silently.
    bar->answers = {2};
    EXPECT_FALSE(bar->tabClose(1));
    EXPECT_EQ(bar->questions.size(), 1);
}

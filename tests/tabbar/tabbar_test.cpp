// The tab bar's list of workspaces: unique names, tab texts, moves, the
// current workspace, the limit of 12, and what closing the last tab announces.

#include "tabbar_fixture.h"

#include "common/wait_serving_events.h"
#include "features/scripting/decoder/decoder.h"
#include "highlevel/workspace/script_manager.h"
#include "highlevel/workspace/workspace_device.h"
#include "highlevel/workspace/workspace_ui.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>

#include <algorithm>

using namespace tabbar_test;

// The rows share one bar, so what a row expects follows from the names taken before it. The third
// "RM5 Workspace" finds the plain name and (1) in use and gets (2), while the lower-case spelling
// is a different name and stays as it is. An empty name counts as a name too: the second one
// becomes a space and (1).
TEST_F(TabBarTest, TakenNamesGetTheNextFreeNumberCaseSensitively)
{
    struct row
    {
        QString name;
        QString shown;
        QString tab;
    };
    const row rows[] = {
        {QStringLiteral("RM5 Workspace"), QStringLiteral("RM5 Workspace"), QStringLiteral("  RM5 Workspace*")},
        {QStringLiteral("RM5 Workspace"), QStringLiteral("RM5 Workspace (1)"), QStringLiteral("  RM5 Workspace (1)*")},
        {QStringLiteral("RM5 Workspace"), QStringLiteral("RM5 Workspace (2)"), QStringLiteral("  RM5 Workspace (2)*")},
        {QStringLiteral("rm5 workspace"), QStringLiteral("rm5 workspace"), QStringLiteral("  rm5 workspace*")},
        {QString(), QString(), QStringLiteral("  *")},
        {QString(), QStringLiteral(" (1)"), QStringLiteral("   (1)*")},
    };
    QSignalSpy titles(bar.get(), &WorkspaceTabBar::changedWindowTitle);
    for (const row& r : rows) {
        Workspace* ws = add(r.name);
        const int index = bar->workspaces().indexOf(ws);
        EXPECT_EQ(ws->get_file_info().name, r.shown);
        EXPECT_EQ(bar->tabText(index), r.tab);
        // Without a path the tool tip is the shown name with its mark.
        EXPECT_EQ(bar->tabWidget()->tabBar()->tabToolTip(index), r.shown + QLatin1Char('*'));
        EXPECT_EQ(bar->getCurrentWorkspace(), ws);
        EXPECT_EQ(titles.constLast().at(0).toString(), r.shown + QLatin1Char('*'));
    }
    EXPECT_EQ(bar->getWorkspaceNames().size(), 6);
    EXPECT_EQ(bar->countUnsavedWorkspaces(), 6);
}

TEST_F(TabBarTest, AMovedTabKeepsItsWorkspace)
{
    Workspace* a = add(QStringLiteral("a"));
    Workspace* b = add(QStringLiteral("b"));
    Workspace* c = add(QStringLiteral("c"));
    bar->tabWidget()->setCurrentIndex(0);
    ASSERT_EQ(bar->getCurrentWorkspace(), a);
    // Moved on the inner QTabBar, so the bar has to bring its own list in line: a goes from index
    // 0 to 2, b and c slip one to the left.
    bar->tabWidget()->tabBar()->moveTab(0, 2);
    EXPECT_EQ(bar->workspaces(), (QList<Workspace*>{b, c, a}));
    EXPECT_EQ(bar->tabWidget()->currentIndex(), 2);
    EXPECT_EQ(bar->getCurrentWorkspace(), a);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(bar->tabText(i), QStringLiteral("  ") + bar->workspaces().at(i)->get_file_info().name +
                                       QLatin1Char('*'));
    // Next tab wraps from the last to the first.
    bar->onNextTab();
    EXPECT_EQ(bar->getCurrentWorkspace(), b);
}

TEST_F(TabBarTest, ClosingTheLastTabAnnouncesNoWorkspaceWhileTheClosingOneStillExists)
{
    Workspace* ws = add(QStringLiteral("only"));
    // Saved first, and waited for, as the save runs on a worker: an unsaved workspace would bring
    // up the question, and a close asked during a save does not go through at once.
    ASSERT_TRUE(finished(*bar, [&] { return bar->onSave(path(QStringLiteral("only.orbel"))); }));
    // Turns null when the workspace is destroyed, so each recorded event tells by alive=1 or
    // alive=0 whether it came before or after that.
    QPointer<Workspace> alive(ws);
    QStringList events;
    QObject::connect(bar.get(), &WorkspaceTabBar::workspaceChanged, [&](Workspace* from, Workspace* to) {
        events << QStringLiteral("changed %1 %2 alive=%3")
                      .arg(from == ws ? QStringLiteral("ws") : QStringLiteral("other"))
                      .arg(to == nullptr ? QStringLiteral("null") : QStringLiteral("ws"))
                      .arg(!alive.isNull());
    });
    QObject::connect(bar.get(), &WorkspaceTabBar::report, [&](Workspace* from) {
        events << QStringLiteral("report %1 alive=%2").arg(from == nullptr ? QStringLiteral("null") : QStringLiteral("ws")).arg(!alive.isNull());
    });
    QObject::connect(bar.get(), &WorkspaceTabBar::enableStart, [&](bool on) {
        events << QStringLiteral("enableStart %1 alive=%2").arg(on).arg(!alive.isNull());
    });

    bar->onCloseCurrentTab();
    EXPECT_TRUE(alive.isNull());
    EXPECT_EQ(bar->tabCount(), 0);
    EXPECT_EQ(bar->getCurrentWorkspace(), nullptr);
    ASSERT_GE(events.size(), 3);
    EXPECT_EQ(events.at(0), QStringLiteral("changed ws null alive=1"));
    EXPECT_EQ(events.at(1), QStringLiteral("report null alive=1"));
    // Comes after the deletion, so a listener must not use a pointer to the closed workspace that
    // it kept from an earlier event.
    EXPECT_EQ(events.constLast(), QStringLiteral("enableStart 0 alive=0"));
    EXPECT_TRUE(bar->questions.isEmpty()) << "a saved workspace closes without a question";
}

// Closing the workspaces that still run scripts (a window that quits): the
// panels change once, from the current workspace to the one that stays,
// never to a workspace that closes too; a tab closed before the current one
// changes nothing.
TEST_F(TabBarTest, ClosingTheBusyWorkspacesChangesThePanelsOnceToOneThatStays)
{
    ASSERT_TRUE(QDir().mkpath(settings->userScriptFolder()));
    QFile busy(settings->userScriptFolder() + QStringLiteral("busy.js"));
    ASSERT_TRUE(busy.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The loop has no end, so a decoder that has entered it keeps its workspace from turning quiet
    // by itself.
    busy.write("function on_decode_signals(resume) { for (;;) {} }\n");
    busy.close();
    Workspace* stays = add(QStringLiteral("stays"));
    QList<Workspace*> running;
    for (const char* name : {"first", "second", "third"}) {
        Workspace* ws = add(QString::fromLatin1(name));
        ws->get_device()->get_script_manager().add_decoder(QStringLiteral("busy.js"))->start();
        running << ws;
    }
    // The scripts need not be running yet when start() returns. Closing before the three are busy
    // could pass over one, which would then stay in the bar.
    ASSERT_TRUE(test_wait::until_serving_events([&] {
        return std::none_of(running.begin(), running.end(), [](Workspace* ws) { return ws->is_quiet(); });
    }));
    // The current one between two others that close.
    bar->tabWidget()->setCurrentIndex(2);
    // The tabs are stays, first, second, third, so index 2 is second, with first before it and
    // third after it.
    ASSERT_EQ(bar->getCurrentWorkspace(), running.at(1));

    // Connected after the setup, so the changes made by the adds and by the selection are not in
    // the list.
    QList<QPair<Workspace*, Workspace*>> changes;
    QObject::connect(bar.get(), &WorkspaceTabBar::workspaceChanged, [&](Workspace* from, Workspace* to) {
        changes.append(qMakePair(from, to));
    });
    bar->closeBusyWorkspaces();
    // One direct step from second to stays; taking the tabs one by one could select third or first
    // on the way.
    EXPECT_EQ(changes, (QList<QPair<Workspace*, Workspace*>>{qMakePair(running.at(1), stays)}));
    EXPECT_EQ(bar->workspaces(), QList<Workspace*>{stays});
    EXPECT_EQ(bar->getCurrentWorkspace(), stays);
    // The tabs are gone by now, but the closing workspaces are counted until they are done, so the
    // test serves events till the count is 0.
    EXPECT_TRUE(test_wait::until_serving_events([&] { return bar->closingCount() == 0; }));
}

TEST_F(TabBarTest, AThirteenthWorkspaceIsNeverAdded)
{
    QSignalSpy starts(bar.get(), &WorkspaceTabBar::enableStart);
    for (int i = 0; i < 12; ++i)
        add(QStringLiteral("w%1").arg(i));
    EXPECT_EQ(bar->tabCount(), 12);
    EXPECT_EQ(starts.size(), 12);
    auto* extra = new Workspace(kt2_demo, nullptr);
    // A workspace refused here stays with the caller, hence the delete below; onAdd destroys the
    // one it refuses.
    bar->addWorkspaceTab(extra);
    EXPECT_EQ(bar->tabCount(), 12);
    EXPECT_FALSE(bar->workspaces().contains(extra));
    delete extra;
    // Through the add command the refused workspace is not left ownerless.
    QPointer<Workspace> refused(new Workspace(kt2_demo, nullptr));
    bar->onAdd(refused);
    EXPECT_TRUE(refused.isNull());
    EXPECT_EQ(bar->workspaces().size(), 12);
    // Neither the open nor the duplicate command acts.
    EXPECT_FALSE(bar->onOpen(path(QStringLiteral("any.orbel"))));
    bar->onDuplicate();
    EXPECT_FALSE(bar->isFileBusy());
    EXPECT_EQ(bar->tabCount(), 12);
}

TEST_F(TabBarTest, DockToggleFollowsTheCurrentWorkspacesDockPage)
{
    Workspace* shown = add(QStringLiteral("shown"));
    Workspace* hidden = add(QStringLiteral("hidden"));
    // Set on the workspace that is current at this point; the other one keeps the tools page it
    // began with, so the button has two states to follow.
    hidden->get_ui()->set_dock_page(ws_dock_page_t::hidden);
    bar->tabWidget()->setCurrentIndex(0);
    EXPECT_TRUE(bar->dockButton().isChecked());
    bar->tabWidget()->setCurrentIndex(1);
    EXPECT_FALSE(bar->dockButton().isChecked());
    // With a workspace the toggle flips its dock page, whatever it says.
    bar->showHideConfig(false);
    EXPECT_EQ(hidden->get_ui()->get_dock_page(), ws_dock_page_t::tools);
    EXPECT_EQ(shown->get_ui()->get_dock_page(), ws_dock_page_t::tools);
}

TEST_F(TabBarTest, WithoutWorkspaceTheDockToggleAsksTheWindow)
{
    // No workspace means no dock page to flip, so the click goes out as showHideDock, with false
    // on this first click.
    QSignalSpy dock(bar.get(), &WorkspaceTabBar::showHideDock);
    bar->dockButton().click();
    ASSERT_EQ(dock.size(), 1);
    EXPECT_EQ(dock.at(0).at(0).toBool(), false);
}

TEST_F(TabBarTest, LocksDisableTheTabsButNotThePlusOrSettingsButtons)
{
    add(QStringLiteral("a"));
    bar->setLocked(true);
    EXPECT_FALSE(bar->tabWidget()->isEnabled());
    EXPECT_TRUE(bar->dockButton().isEnabled());
    // Lifted before the server lock is set, so the disabled tabs further down show the work of
    // that lock alone. The two differ at the dock button, which stays usable under the plain lock
    // but not under the server's.
    bar->setLocked(false);
    bar->setLockedForServer(true);
    EXPECT_FALSE(bar->tabWidget()->isEnabled());
    EXPECT_FALSE(bar->dockButton().isEnabled());
    EXPECT_TRUE(bar->plusButton()->isEnabled());
    EXPECT_TRUE(bar->settingsButton()->isEnabled());
    bar->setLockedForServer(false);
    EXPECT_TRUE(bar->tabWidget()->isEnabled());
}

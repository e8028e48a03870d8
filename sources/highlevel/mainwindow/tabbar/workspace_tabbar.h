#pragma once

#include "highlevel/mainwindow/menu/workspace_setting_bubble.h"
#include "highlevel/mainwindow/tabbar/modal_windows_watch.h"
#include "highlevel/mainwindow/tabbar/workspace_tabbar_button_menu.h"
#include "highlevel/workspace/workspace_file_job.h"
#include "vel_widgets/tabs/vel_tabbar.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QStringList>

class Workspace;

// The strip of workspace tabs. It owns the open workspaces (one per tab, in
// tab order, at most 12), decides which one is current and announces every
// change; the file commands that create, open, save and close workspaces are
// its slots too (workspace_tabbar_files.cpp). Saves, opens and duplicates
// run on a worker: meanwhile the tabs and file commands are held and
// fileBusy(true) asks the window to hold the workspace read-only.
class WorkspaceTabBar : public Vel_widgets::Vel_tabbar
{
    Q_OBJECT

public:
    explicit WorkspaceTabBar(QWidget* parent);
    ~WorkspaceTabBar() override;

    Workspace* getCurrentWorkspace() const;
    void addWorkspaceTab(Workspace* ws);
    int countUnsavedWorkspaces() const;
    QStringList getWorkspaceNames() const;
    QStringList getWorkspacePaths() const;
    QStringList getOtherWorkspaceNames() const;
    // Closes the tab, asking nothing and saving nothing; false when the
    // close has to wait (see tabClose): it happens afterwards, unless the
    // workspace needs saving by then (keepsUnsavedOpen).
    bool closeTabWithoutQuestion(int index);
    // Closes, without a question, every tab whose workspace still runs a
    // capture or a script: they end their threads in the background (see
    // closingCount). For a window that is closing.
    void closeBusyWorkspaces();
    // Closed workspaces still ending their threads.
    int closingCount() const;
    void themeChanged();

    // A save, open or duplicate runs, or files wait to be opened.
    bool isFileBusy() const { return fileJob.running() || !openQueue.isEmpty(); }

    bool singleWorkspaceDecodersReady() const;
    bool singleWorkspaceBusy() const;
    bool singleWorkspaceHwReady() const;
    bool singleWorkspaceWaitingTrigger() const;
    bool singleWorkspaceTriggered() const;
    bool singleWorkspaceDownloading() const;
    bool singleWorkspaceOtherState() const;

    const QList<Workspace*>& workspaces() const { return list; }
    WorkspaceSettingBubble& settingBubble() { return bubble; }
    WorkspaceTabBar_button_menu& dockButton() { return dockToggle; }
    // What the deferred closes wait for (see closeMustWait).
    ModalWindowsWatch& modalWindows() { return modalWatch; }
    // A tab's text as it shows ("  " and the shown name).
    QString tabText(int index) const;

    // The question before a tab closes: 0 save and close, 1 close without
    // save, 2 cancel. Virtual so that tests can answer it.
    virtual int askSaveBeforeClose(const QString& tabText);

signals:
    void workspaceChanged(Workspace* from, Workspace* to);
    void report(Workspace* from);
    void enableStart(bool);
    void showHideDock(bool);
    void changedWindowTitle(QString title_str);
    // Emitted when a workspace is closed, when no panel shows it any more:
    // whatever still works on it must stop now.
    void workspaceClosing(Workspace* ws);
    // A save, open or duplicate started (true) or ended (false): the window
    // shows the waiting spinner and holds off what would change a workspace.
    void fileBusy(bool busy);
    // The save, open or duplicate ended, after its results were applied
    // (tab added, file information set); ok when it did what was asked.
    void fileFinished(bool ok);
    // The last closed workspace that was ending its threads has gone.
    void closedWorkspacesGone();

public slots:
    void onNew();
    // The file commands return true once their operation has started (an
    // open, a save) or was done; fileFinished tells the outcome.
    bool onOpen();
    bool onOpen(QString path);
    bool onSave();
    bool onSave(QString path);
    bool onSaveAs();
    void onAdd(Workspace* ws);
    void onDuplicate();
    void onCloseCurrentTab();
    bool onCloseAllWorkspaces();
    void onCompatibility();
    void onNextTab();
    void showHideConfig(bool b);
    void onShowLog(bool checked);
    void setLocked(bool en);
    void setLockedForServer(bool en);
    void deviceDisconnected(QString sn);
    void onCurrentChanged(int index);
    void onTabMoved(int from, int to);
    void onTabCloseRequested(int index);
    void onUpdateTabTextFor(Workspace* from);
    void updateBubbleSettingBeforeShow();
    void onTabChangeOrder();

public:
    // False when the tab stays: cancelled, or the close waits for the end
    // of a file operation on its workspace, or for the dialogs that may work
    // on it (see closeMustWait): then it happens afterwards.
    bool tabClose(int index);
    // Unsaved, or without a file of its own (a duplicate keeps the name of
    // its source but has no path): closing it would lose work.
    static bool needsSaving(const Workspace* ws);
    // A close without a question, as a control client asks (it cannot
    // answer the save question), leaves a workspace that needs saving open:
    // true then, with the refusal logged.
    static bool keepsUnsavedOpen(const Workspace* ws);

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    // The save routines of one workspace (the current one for the commands,
    // the closing one for "Save and close").
    bool saveWorkspace(Workspace* ws);
    bool saveWorkspaceAs(Workspace* ws);
    bool saveWorkspaceTo(Workspace* ws, const QString& path);
    QStringList namesOtherThan(const Workspace* ws) const;
    // Removes the workspace at index from the list and the tabs, then
    // deletes it: at once when nothing of it runs, else once its capture and
    // scripts have stopped (Workspace::close_later); the GUI goes on meanwhile.
    void removeAndClose(int index);
    // The informative text as written (a file name, the reader's reason), or
    // the box's own markup.
    void showOpenError(const QString& informative, Qt::TextFormat format = Qt::PlainText);
    bool singleWorkspaceHas(bool (*test)(const Workspace&)) const;
    // What a file command may not start during: a file operation or an export.
    bool fileCommandsHeld() const;
    void beginFileJob();
    void endFileJob(bool ok);
    void showSaveError(const QString& path);
    void showDuplicateError(const QString& why);
    void showOutOfMemory();
    // Has the dock store what the shown workspace keeps of it (the open
    // sections) before a file operation's worker starts, which may write
    // that workspace; the window's hold then closes the sections.
    void keepDockState();

    // How a close asked for during a file operation on its workspace is
    // done once the operation ends.
    enum class deferred_close { ask, without_question, if_saved };
    // A dialog may be working on the workspace: one counted as open on it
    // (Workspace::has_open_dialogs, a wizard shown without blocking), or any
    // modal window of the application, whose opener may hold the workspace
    // until its exec() returns. A user cannot ask for a close meanwhile;
    // a file operation's end, a control client or a dialog's end can.
    bool closeMustWait(const Workspace* ws);
    // Has the workspace closed, `how` (ask or without_question), once no
    // dialog may work on it: the GUI goes on meanwhile.
    void closeLater(Workspace* ws, deferred_close how);
    // Carries out the waiting closes that may happen now, one at a time.
    void closeWaiting();
    // A close without a question asked earlier and due now: what it waited
    // for (a file operation, a dialog) may have changed the workspace, which
    // then stays open as it would have at the request.
    bool closeDueWithoutQuestion(int index);

    WorkspaceSettingBubble bubble;
    WorkspaceTabBar_button_menu dockToggle;
    QList<Workspace*> list;
    Workspace* current = nullptr;
    bool exportLocked = false;
    // Files to open once the running operation has ended.
    QStringList openQueue;
    Workspace* closeAfterJob = nullptr;
    deferred_close closeAfterJobHow = deferred_close::ask;
    // Closes waiting for the dialogs that may work on their workspace, and how.
    QHash<Workspace*, deferred_close> closesWaiting;
    ModalWindowsWatch modalWatch;
    // Last member: it goes first, waiting for a running operation while the
    // workspaces still stand.
    Workspace_file_job fileJob;
    QList<QPointer<Workspace>> closing;
};

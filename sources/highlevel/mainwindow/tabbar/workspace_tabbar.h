#pragma once

#include "highlevel/mainwindow/menu/workspace_setting_bubble.h"
#include "highlevel/mainwindow/tabbar/workspace_tabbar_button_menu.h"
#include "vel_widgets/tabs/vel_tabbar.h"

#include <QList>
#include <QPointer>
#include <QStringList>

class Workspace;

// The strip of workspace tabs. It owns the open workspaces (one per tab, in
// tab order, at most 12), decides which one is current and announces every
// change; the file commands that create, open, save and close workspaces are
// its slots too (workspace_tabbar_files.cpp).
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
    bool closeTabWithoutQuestion(int index);
    // Closes, without a question, every tab whose workspace still runs a
    // capture or a script: they end their threads in the background (see
    // closingCount). For a window that is closing.
    void closeBusyWorkspaces();
    // Closed workspaces still ending their threads.
    int closingCount() const;
    void themeChanged();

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
    // The last closed workspace that was ending its threads has gone.
    void closedWorkspacesGone();

public slots:
    void onNew();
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
    bool tabClose(int index);
    // Unsaved, or without a file of its own (a duplicate keeps the name of
    // its source but has no path): closing it would lose work.
    static bool needsSaving(const Workspace* ws);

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
    void showOpenError(const QString& informative);
    bool singleWorkspaceHas(bool (*test)(const Workspace&)) const;

    WorkspaceSettingBubble bubble;
    WorkspaceTabBar_button_menu dockToggle;
    QList<Workspace*> list;
    Workspace* current = nullptr;
    QList<QPointer<Workspace>> closing;
};

#pragma once

#include "highlevel/mainwindow/dock/dock_page_tools.h"
#include "highlevel/mainwindow/dock/workspace_dock.h"
#include "highlevel/mainwindow/logview/log_view.h"
#include "highlevel/mainwindow/signalarea/workspace_painter.h"
#include "highlevel/mainwindow/splitterview/splitterview.h"
#include "highlevel/mainwindow/statusbar/mainwindow_statusbar.h"
#include "highlevel/mainwindow/tabbar/workspace_tabbar.h"
#include "server/zelvaro_server.h"
#include "update/app_update_info.h"
#include "update/update_endpoints.h"
#include "vel_widgets/controls/vel_splitter.h"

#include <QFrame>
#include <QMainWindow>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVBoxLayout>

#include <array>

class HandlerUpdateApp;
class HandlerUpdateDecoders;
class QCloseEvent;
class QDragEnterEvent;
class QDropEvent;
class QShortcut;
class QWindow;
class Workspace;

namespace Vel_widgets {
class Vel_color;
}

// The application's only top-level window: the workspace tab bar on top, the
// dock with the tools page at the left, the waveform view in the middle and
// the decoded-data view at the right, the script log below the waveforms and
// the status bar at the bottom. The tab bar decides which workspace is
// current; the window passes each change on to the panels.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget* parent = nullptr);
    // Saves the settings; the devices monitor forgets the window's callback.
    ~MainWindow() override;

    // Applies the current theme's colours to the window and its panels.
    void updateStyleSheet();

    // Asks the next close to end with a restart of the program (an installed
    // update, a changed display scaling). Start-up restarts it once this
    // instance has let go of its run guard.
    void setRestartOnClose(bool on = true) { restartOnClose = on; }
    bool isRestartOnClose() const { return restartOnClose; }

    // The panels, for tests and look checks.
    WorkspaceTabBar& tabBar() { return tabbar; }
    DockPageTools& toolsPage() { return *dock.toolsPage(); }
    WorkspaceDock& workspaceDock() { return dock; }
    WorkspacePainter& waveformView() { return painter; }
    SplitterView& decodedDataView() { return decodedView; }
    LogView& logView() { return logview; }
    MainWindowStatusBar& mainStatusBar() { return statusbar; }
    Vel_widgets::Vel_splitter& viewsSplitter() { return vsplitter; }
    Vel_widgets::Vel_splitter& sideSplitter() { return hsplitter; }
    HandlerUpdateDecoders* decodersUpdateHandler() const { return updateDecodersHandler; }
    // The keyboard shortcuts, in the order of ShortcutSet::entries().
    static constexpr std::size_t shortcut_count = 28;
    const std::array<QShortcut*, shortcut_count>& shortcuts() const { return shortcutList; }

    // Status queries for a control client: each answers false unless
    // exactly one workspace is open.
    bool singleWorkspaceDecodersReady() const { return tabbar.singleWorkspaceDecodersReady(); }
    bool singleWorkspaceBusy() const { return tabbar.singleWorkspaceBusy(); }
    bool singleWorkspaceHwReady() const { return tabbar.singleWorkspaceHwReady(); }
    bool singleWorkspaceWaitingTrigger() const { return tabbar.singleWorkspaceWaitingTrigger(); }
    bool singleWorkspaceTriggered() const { return tabbar.singleWorkspaceTriggered(); }
    bool singleWorkspaceDownloading() const { return tabbar.singleWorkspaceDownloading(); }
    bool singleWorkspaceOtherState() const { return tabbar.singleWorkspaceOtherState(); }
    // The application update check, made on first use.
    HandlerUpdateApp* appUpdateHandler();
    // Where the update check, its dialogs and the download go (tests point
    // them at their own server).
    void setUpdateEndpoints(const UpdateEndpoints& endpoints);

    // The question before closing with unsaved workspaces; true for "Close".
    // Virtual so that tests can answer it.
    virtual bool askCloseWithUnsaved();
    // The question after a changed display scaling; true for "Yes".
    virtual bool askRestartForScaling();

    // How long a closing window, hidden already, waits for its workspaces
    // that still capture or run scripts to end their threads before it
    // closes all the same (the log says so then).
    static constexpr int quit_wait_limit_ms = 10000;
    void setQuitWaitLimit(int ms) { quitWaitLimitMs = ms; }

signals:
    void deviceDisconnected(QString sn);

public slots:
    void themeChanged();
    void changeWindowTitle(QString title_str = QString());
    void onFocusWindowChanged(QWindow* window);
    void onApplicationStateChanged(Qt::ApplicationState state);
    // The arguments of a second start; the second entry names a file to open.
    void anotherInstanceArguments(const QStringList& arguments);
    // Opens a workspace file.
    bool onOpen(const QString& path);
    // The application update check; a start-up check passes true (silent).
    void onUpdateAppRequest(bool silent = false);
    // The online script-list check; a start-up check passes true (silent).
    void onUpdateDecRequest(bool silent = false);
    // The end of an application update check: nothing, the popup or the dialog.
    void onUpdateAppAnswer();
    // A verified installer is waiting: close, and start-up restarts the program.
    void onRestartForInstall();
    void onProtocolsManager();
    void onDeviceDisconnected(QString sn);
    void onDeviceListChanged();
    void report(Workspace* ws);
    void onUpdateStatusBar();
    void onZelvaroSetChanged();
    void onAbout();
    void onHelp();
    void onReportDialog();
    void onSettingDialog();
    // Offers a restart for a changed display scaling; "Yes" closes the window
    // with a restart.
    void onNeedRebootForScaling();

    // Workspace requests of a control client.
    void onServerOpenWS(QString path);
    void onServerSaveWSAs(QString path);
    void onServerSaveWS();
    void onServerCloseWS();
    void onServerGetStatus();

    // Sets the shortcut keys from the settings and enables them (true), or
    // disables every shortcut (false).
    void connectShortcut(bool en);
    // The platform fix-up of the stored key texts (none on this platform);
    // stores the set back.
    void verifMacShorcut();

    // The keyboard commands: each logs "Shortcut <name>", then acts.
    void actionOnNew();
    void actionOnCloseCurrentTab();
    void actionOnNextTab();
    void actionOnOpen();
    void actionOnSave();
    void actionOnSaveAs();
    void actionOnShortCutStart();
    void actionOnShortCutProtocol();
    void actionOnMarkerAdd();
    void actionOnMeasureAdd();
    void actionOnShortZoomIn();
    void actionOnShortZoomOut();
    void actionOnShortCutTrig();
    void actionOnShortCutMark0();
    void actionOnShortCutMark1();
    void actionOnShortCutMark2();
    void actionOnShortCutMark3();
    void actionOnShortCutMark4();
    void actionOnShortCutMark5();
    void actionOnShortCutMark6();
    void actionOnShortCutMark7();
    void actionOnShortCutMark8();
    void actionOnShortCutMark9();
    void actionOnShortCutBegin();
    void actionOnShortCutEnd();
    void actionOnShortCutEditorUndo();
    void actionOnShortCutEditorRedo();
    void actionOnShortCutStop();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* object, QEvent* event) override;
    // Tab and Shift+Tab pass by the controls of a pane its splitter has
    // closed: they stay shown, at no size, where a user sees nothing.
    bool focusNextPrevChild(bool next) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void initUi();
    // The window's one style sheet in the current theme: the menus', the
    // frame's (all below it, the views among them) and the dock's rules.
    static QString windowStyleSheet();
    // The panels that do not take the theme when they are built (the tab
    // bar, the decoded-data view).
    void stylePanelsNotStyledWhenBuilt();
    void createShortcuts();
    void connectPanels();
    void storeWindowSet();
    // A close that was decided waits, with the window hidden and the event
    // loop running, until the busy workspaces have ended their threads or
    // the limit passed: the event is accepted then, and ignored until then.
    void acceptCloseOnceWorkspacesEnded(QCloseEvent* event);
    void connectQuitWait();
    // A close asked for during a file operation, once that has ended: when
    // no modal window is open, else as soon as none is (a dialog opened
    // meanwhile may work on a workspace that the close would delete).
    void closeAfterFileJobWhenSettled();
    // The end of a script-list check: offers the new and updated scripts,
    // or tells the user who asked that nothing is new.
    void onDecodersListReady();
    void tellProtocolsUpToDate();
    // A silent script-list check after the application check, when enabled.
    void startDecodersFollowUp();
    void showUpdateDialog(const AppUpdateInfo& info);
    void showUpdateCheckError(const QString& text, const QString& informative, const QString& detailed);

    // Sets the stored theme (dark on a first start) before the panels below
    // are built, so that each takes it once, when it is made.
    struct StartTheme
    {
        StartTheme();
    };
    StartTheme startTheme;
    QWidget central;
    QVBoxLayout centralLayout;
    WorkspaceTabBar tabbar;
    QFrame frame;
    QVBoxLayout frameLayout;
    QMainWindow inner;
    WorkspaceDock dock;
    Vel_widgets::Vel_splitter hsplitter;
    Vel_widgets::Vel_splitter vsplitter;
    WorkspacePainter painter;
    LogView logview;
    SplitterView decodedView;
    MainWindowStatusBar statusbar;
    std::array<QShortcut*, shortcut_count> shortcutList{};
    bool restartOnClose = false;
    // A close came while a file operation ran: it is done again at its end.
    bool closeAfterFileJob = false;
    // The close was decided (questions asked, settings saved): what is left
    // is the wait for the busy workspaces.
    bool quitting = false;
    bool quitWaitOver = false;
    int quitWaitLimitMs = quit_wait_limit_ms;
    QTimer quitWaitTimer;
    HandlerUpdateDecoders* updateDecodersHandler = nullptr;
    HandlerUpdateApp* updateAppHandler = nullptr;
    UpdateEndpoints updateEndpoints = UpdateEndpoints::defaults();
    Vel_widgets::Vel_color* colors = nullptr;
    // The control server's start-failure notice before this window put up
    // its warning box, put back when the window goes.
    Zelvaro_Server::start_failure_notice serverNoticeBefore;
};

#pragma once

#include "highlevel/mainwindow/dock/dock_page_tools.h"
#include "highlevel/mainwindow/dock/workspace_dock.h"
#include "highlevel/mainwindow/logview/log_view.h"
#include "highlevel/mainwindow/signalarea/workspace_painter.h"
#include "highlevel/mainwindow/splitterview/splitterview.h"
#include "highlevel/mainwindow/statusbar/mainwindow_statusbar.h"
#include "highlevel/mainwindow/tabbar/workspace_tabbar.h"
#include "vel_widgets/controls/vel_splitter.h"

#include <QFrame>
#include <QMainWindow>
#include <QString>
#include <QStringList>
#include <QVBoxLayout>

class HandlerUpdateDecoders;
class QCloseEvent;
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

    // The question before closing with unsaved workspaces; true for "Close".
    // Virtual so that tests can answer it.
    virtual bool askCloseWithUnsaved();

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
    // Stand-ins until the window's shortcut binding and restart question
    // arrive; they live in mainwindow_dialogs.cpp (lead: drop at merge).
    void connectShortcut(bool en);
    void onNeedRebootForScaling();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* object, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void initUi();
    void connectPanels();
    void storeWindowSet();
    // The end of a script-list check: offers the new and updated scripts.
    void onDecodersListReady();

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
    bool restartOnClose = false;
    HandlerUpdateDecoders* updateDecodersHandler = nullptr;
    Vel_widgets::Vel_color* colors = nullptr;
};

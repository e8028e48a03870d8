#include "highlevel/mainwindow/mainwindow.h"

#include "features/devices/devices_monitor.h"
#include "features/scripting/library.h"
#include "global/app_settings.h"
#include "global/app_version.h"
#include "highlevel/mainwindow/splitterview/csvexport/export_to_csv_widget.h"
#include "highlevel/scripts/manager/decodersmanagerdialog.h"
#include "highlevel/scripts/manager/updatedecodersdialog.h"
#include "highlevel/scripts/update/handlerupdatedecoders.h"
#include "server/ui/server_start_failure_box.h"
#include "vel_widgets/bubbles/vel_bubble_manager.h"
#include "vel_widgets/controls/vel_button.h"
#include "vel_widgets/controls/vel_messagebox.h"
#include "vel_widgets/theme/vel_color.h"
#include "vel_widgets/theme/vel_font.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QDebug>
#include <QDesktopServices>
#include <QFileOpenEvent>
#include <QUrl>
#include <QWindow>

#include <utility>

namespace {

QString main_window_now()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
}

} // namespace

MainWindow::StartTheme::StartTheme()
{
    // Before any panel measures a text.
    Vel_widgets::installFontSubstitutes();
    AppSettings* settings = AppSettings::global();
    if (settings == nullptr)
        return;
    // A first start shows the dark theme; start-up asks about it once shown.
    if (!settings->getDarkThemeAlreadyShown()) {
        ZelvaroSet general = settings->getZelvaroSet();
        general.light_theme = 1;
        settings->setZelvaroSet(general);
    }
    Vel_widgets::Vel_color::instance()->setTheme(settings->getZelvaroSet().light_theme);
}

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent), startTheme(), central(this), tabbar(&central), frame(&central), inner(this),
      dock(nullptr, Vel_widgets::Style_rules::carried_above),
      hsplitter(Qt::Horizontal, &inner), vsplitter(Qt::Vertical, &hsplitter), painter(&vsplitter),
      logview(&vsplitter, &vsplitter),
      decodedView(&hsplitter, &hsplitter, Vel_widgets::Style_rules::carried_above), statusbar(this)
{
    AppSettings* settings = AppSettings::global();
    const WindowSet stored = settings != nullptr ? settings->getWindowSet() : WindowSet();
    if (stored.geometry.isEmpty() || !restoreGeometry(stored.geometry))
        resize(1024, 800);
    setMinimumSize(800, 600);
    if (!stored.state.isEmpty())
        restoreState(stored.state, 0);
    setAcceptDrops(true);
    restartOnClose = false;

    script::library::instance().start();
    updateDecodersHandler = new HandlerUpdateDecoders(this);
    devices_monitor* monitor = devices_monitor::instance();
    Vel_widgets::Vel_bubble_manager::instance();
    colors = Vel_widgets::Vel_color::instance();

    if (settings != nullptr)
        settings->loadRessourceDec(false, false);

    connect(qApp, &QGuiApplication::focusWindowChanged, this, &MainWindow::onFocusWindowChanged);
    connect(qApp, &QGuiApplication::applicationStateChanged, this, &MainWindow::onApplicationStateChanged);

    initUi();
    connectPanels();
    connectQuitWait();

    connect(this, &MainWindow::deviceDisconnected, this, &MainWindow::onDeviceDisconnected);
    connect(monitor, &devices_monitor::list_changed, this, &MainWindow::onDeviceListChanged);
    // Runs on the monitor's scan thread: only the signal, delivered queued.
    monitor->set_callback([this](const std::string& serial) {
        emit deviceDisconnected(QString::fromUtf8(serial.c_str()));
    });
    verifMacShorcut();
    connectShortcut(true);
    // The control server is made by whoever first asks for it, and may fail
    // to start right then: its warning box is installed before anyone can.
    serverNoticeBefore = server_boxes::install_start_failure_box();
    monitor->start();
}

MainWindow::~MainWindow()
{
    // The callback reaches this window: it must not outlive it.
    devices_monitor::instance()->set_callback([](const std::string&) {});
    Zelvaro_Server::installStartFailureNotice(std::move(serverNoticeBefore));
    // Also reached when a failure ended the event loop: the crash flag stays
    // set, so the next start offers the problem report.
    if (AppSettings* settings = AppSettings::global())
        settings->save();
}

void MainWindow::initUi()
{
    setWindowTitle(AppVersion::title());
    frame.setObjectName(QStringLiteral("MainWindowFrame"));
    // The window's style sheet goes on before the panels are attached: a
    // style sheet set later restyles every widget below it. Attached
    // afterwards, each panel takes it in one pass; the dock is built apart
    // from the window for that.
    setStyleSheet(windowStyleSheet());
    // The same in every theme: set once.
    inner.setStyleSheet(QStringLiteral("QMainWindow::separator {width: 0px}"));
    setCentralWidget(&central);
    central.setLayout(&centralLayout);
    centralLayout.setContentsMargins(0, 0, 0, 0);
    centralLayout.setSpacing(0);
    centralLayout.addWidget(&tabbar, 0);
    centralLayout.addWidget(&frame, 1);

    frame.setLayout(&frameLayout);
    frameLayout.setContentsMargins(0, 0, 0, 0);
    frameLayout.setSpacing(0);
    frameLayout.addWidget(&inner, 0);
    inner.setWindowFlags(Qt::Widget);
    inner.setVisible(true);
    inner.setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    inner.setContentsMargins(0, 0, 0, 0);

    inner.setCentralWidget(&hsplitter);
    hsplitter.setContentsMargins(0, 0, 0, 0);
    hsplitter.addWidget(&vsplitter);
    vsplitter.setContentsMargins(2, 2, 2, 2);
    painter.setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    vsplitter.addWidget(&painter);
    vsplitter.addWidget(&logview);
    vsplitter.setSizes({100, 0});
    // Without a workspace the pane stays closed and its handle cannot be
    // dragged, from the start on.
    logview.onSplitterInit();
    vsplitter.setEnabled(true);
    decodedView.setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    hsplitter.addWidget(&decodedView);
    hsplitter.setSizes({100, 0});
    hsplitter.setEnabled(true);

    inner.addDockWidget(Qt::LeftDockWidgetArea, &dock, Qt::Vertical);
    setStatusBar(&statusbar);
    createShortcuts();
    // The dock, the log view and the status bar took the theme when they were
    // built (it is set before them): styling the dock's many widgets a second
    // time here would make up a quarter of the window's build.
    stylePanelsNotStyledWhenBuilt();
}

void MainWindow::connectPanels()
{
    DockPageTools& tools = *dock.toolsPage();
    if (AppSettings* settings = AppSettings::global()) {
        connect(settings, &AppSettings::ZelvaroSetChanged, this, &MainWindow::onZelvaroSetChanged);
        connect(settings, &AppSettings::ColorChanged, &painter, &WorkspacePainter::refresh);
    }
    connect(&tabbar, &WorkspaceTabBar::showHideDock, &dock, &QDockWidget::setVisible);
    connect(&tabbar, &WorkspaceTabBar::changedWindowTitle, this, &MainWindow::changeWindowTitle);
    // The order in which the panels learn of a new current workspace.
    connect(&tabbar, &WorkspaceTabBar::workspaceChanged, &painter, &WorkspacePainter::workspaceChanged);
    connect(&tabbar, &WorkspaceTabBar::workspaceChanged, &dock, &WorkspaceDock::workspaceChanged);
    connect(&tabbar, &WorkspaceTabBar::workspaceChanged, &decodedView, &SplitterView::workspaceChanged);
    connect(&tabbar, &WorkspaceTabBar::workspaceChanged, &logview, &LogView::workspaceChanged);
    connect(updateDecodersHandler, &HandlerUpdateDecoders::ready, this, &MainWindow::onDecodersListReady);
    connect(&painter, &WorkspacePainter::addWorkspace, &tabbar, &WorkspaceTabBar::onNew);
    connect(tools.newButton(), &QAbstractButton::pressed, &tabbar, &WorkspaceTabBar::onNew);
    connect(&painter, &WorkspacePainter::cursorTime, &statusbar, &MainWindowStatusBar::setTime);
    connect(&painter, &WorkspacePainter::cursorHint, &statusbar, &MainWindowStatusBar::setHint);
    connect(&tools, &DockPageTools::updateSignalInfo, this, &MainWindow::onUpdateStatusBar);
    connect(&tabbar, &WorkspaceTabBar::report, this, &MainWindow::report);
    connect(&decodedView, &SplitterView::viewClosed, &tools, &DockPageTools::onViewClosed);

    WorkspaceSettingBubble& menu = tabbar.settingBubble();
    if (AppSettings* settings = AppSettings::global()) {
        connect(&menu, &WorkspaceSettingBubble::toggled_printerColor, settings,
                &AppSettings::setEnablePrinterFriendlyColors);
        connect(settings, &AppSettings::ColorChanged, &decodedView, &SplitterView::colorSetChanged);
    }
    connect(&menu, &WorkspaceSettingBubble::about, this, &MainWindow::onAbout);
    connect(&menu, &WorkspaceSettingBubble::deviceInfo, &tools, &DockPageTools::onShowDeviceInfoDialog);
    connect(&menu, &WorkspaceSettingBubble::onlineHelp, this, &MainWindow::onHelp);
    connect(&menu, &WorkspaceSettingBubble::sendReport, this, &MainWindow::onReportDialog);
    connect(&menu, &WorkspaceSettingBubble::settings, this, &MainWindow::onSettingDialog);
    connect(&menu, &WorkspaceSettingBubble::checkForUpdate, this, [this] { onUpdateAppRequest(false); });
    connect(&menu, &WorkspaceSettingBubble::protocolManager, this, &MainWindow::onProtocolsManager);
    // The file commands run after the press has been handled: they open
    // modal dialogs.
    connect(tools.saveButton(), &QAbstractButton::pressed, &tabbar, qOverload<>(&WorkspaceTabBar::onSave),
            Qt::QueuedConnection);
    connect(tools.saveAsButton(), &QAbstractButton::pressed, &tabbar, &WorkspaceTabBar::onSaveAs,
            Qt::QueuedConnection);
    connect(tools.openButton(), &QAbstractButton::pressed, &tabbar, qOverload<>(&WorkspaceTabBar::onOpen),
            Qt::QueuedConnection);
    connect(tools.duplicateButton(), &QAbstractButton::pressed, &tabbar, &WorkspaceTabBar::onDuplicate);
    connect(tools.addMarkerButton(), &QAbstractButton::pressed, &painter, &WorkspacePainter::onCenterPos);
    connect(tools.addMarkerButton(), &QAbstractButton::pressed, &painter, &WorkspacePainter::onMarkerAdd);
    connect(tools.standardMeasureButton(), &QAbstractButton::pressed, &painter, &WorkspacePainter::onCenterPos);
    connect(tools.standardMeasureButton(), &QAbstractButton::pressed, &painter, &WorkspacePainter::onMeasureAdd);
    connect(tools.customMeasureButton(), &QAbstractButton::pressed, &painter, &WorkspacePainter::onCenterPos);
    connect(tools.customMeasureButton(), &QAbstractButton::pressed, &painter,
            &WorkspacePainter::onMeasureAddCustom);
    connect(tools.deleteAnnotationsButton(), &QAbstractButton::pressed, &painter,
            &WorkspacePainter::onMarkersRemove);
    connect(tools.annotationsShowHideButton(), &QAbstractButton::pressed, &painter,
            &WorkspacePainter::onAnnotationShowHide);
    connect(tools.addBusButton(), &QAbstractButton::pressed, &painter, &WorkspacePainter::onBusAdd,
            Qt::QueuedConnection);
    connect(&painter, &WorkspacePainter::overlaysUpdated, &tools, &DockPageTools::onRefreshOverlay);
    if (ExportToCsvWidget* exporter = tools.csvExport()) {
        connect(exporter, &ExportToCsvWidget::lockWSPainter, &painter, &WorkspacePainter::setLockedForExport);
        connect(exporter, &ExportToCsvWidget::lockWSPainter, &tabbar, &WorkspaceTabBar::setLocked);
        // A closing workspace's export is aborted and awaited before the
        // workspace is deleted.
        connect(&tabbar, &WorkspaceTabBar::workspaceClosing, exporter, &ExportToCsvWidget::workspaceClosing);
    }
    // While a save, open or duplicate runs, the view shows the waiting
    // spinner and the dock holds off what would change the workspace.
    connect(&tabbar, &WorkspaceTabBar::fileBusy, this, [this](bool busy) {
        painter.setFileBusy(busy);
        dock.toolsPage()->holdForFileJob(busy);
    });
    connect(&tabbar, &WorkspaceTabBar::fileFinished, this, &MainWindow::closeAfterFileJobWhenSettled);
    connect(&tabbar.modalWindows(), &ModalWindowsWatch::settledAgain, this,
            &MainWindow::closeAfterFileJobWhenSettled);
    connect(&painter, &WorkspacePainter::decItemClicked, &decodedView, &SplitterView::setHeaderText);
    connect(colors, &Vel_widgets::Vel_color::updateColor, this, &MainWindow::themeChanged);
}

void MainWindow::updateStyleSheet()
{
    // Every panel's colours follow the theme alone, as the window's sheet
    // does: an unchanged sheet means that everything is in this theme
    // already, and restyling would only cost a pass over every widget.
    const QString sheet = windowStyleSheet();
    if (sheet == styleSheet())
        return;
    // One sheet at the top, with the frame's and the dock's rules: the whole
    // window is restyled in one pass. The panels below re-colour their own
    // controls.
    setStyleSheet(sheet);
    tabbar.themeChanged();
    dock.themeChanged();
    logview.themeChanged();
    decodedView.themeChanged();
    statusbar.themeChanged();
}

void MainWindow::stylePanelsNotStyledWhenBuilt()
{
    tabbar.themeChanged();
    decodedView.themeChanged();
}

QString MainWindow::windowStyleSheet()
{
    using Vel_widgets::Vel_color;
    const QString background = Vel_color::getColor(0).name();
    return QStringLiteral("QMenu{background-color: %1;color: %2;border: 1px solid %3;}"
                          "QMenu::item:selected{background-color: %4;color: %1;}"
                          "QMenu::item:disabled{background-color: %1;color: %3;}")
               .arg(background, Vel_color::getColor(1).name(), Vel_color::getColor(3).name(),
                    Vel_color::getColor(2).name()) +
           // The frame around the dock and the views, and all in it; after
           // it, the decoded-data panel's border.
           QStringLiteral("QFrame#MainWindowFrame, QFrame#MainWindowFrame * {background-color: %1;border: none;}")
               .arg(background) +
           SplitterView::styleRules() +
           // After the frame's rules: the dock's take over inside the dock.
           WorkspaceDock::styleRules();
}

void MainWindow::themeChanged()
{
    qDebug() << "theme changed";
    // Set again to the theme the window shows: nothing to do.
    if (windowStyleSheet() == styleSheet())
        return;
    updateStyleSheet();
    painter.themeChanged();
    if (DecodersManagerDialog* manager = DecodersManagerDialog::instance(false))
        manager->updateColors();
    update();
}

void MainWindow::changeWindowTitle(QString title_str)
{
    setWindowTitle(title_str.isEmpty() ? AppVersion::title() : AppVersion::title() + QStringLiteral(" - ") + title_str);
}

void MainWindow::onFocusWindowChanged(QWindow* window)
{
    qDebug() << "Focus window changed: " << window << "(" << main_window_now() << ")";
}

void MainWindow::onApplicationStateChanged(Qt::ApplicationState state)
{
    const char* name = nullptr;
    switch (state) {
    case Qt::ApplicationSuspended: name = "SUSPENDED"; break;
    case Qt::ApplicationHidden: name = "HIDDEN"; break;
    case Qt::ApplicationInactive: name = "INACTIVE"; break;
    case Qt::ApplicationActive: name = "ACTIVE"; break;
    }
    if (name != nullptr)
        qDebug().noquote() << QStringLiteral("Application state changed: %1 (%2)").arg(QLatin1String(name), main_window_now());
}

void MainWindow::onUpdateDecRequest(bool silent)
{
    qDebug() << "MainWindow::onUpdateDecRequest(bool)" << silent;
    updateDecodersHandler->launch(!silent);
}

void MainWindow::onDecodersListReady()
{
    if (updateDecodersHandler->getNeededUp().isEmpty() && updateDecodersHandler->getNewlyAdded().isEmpty()) {
        // A check the user asked for gets an answer; a silent one, or one
        // whose list could not be fetched, shows nothing here.
        if (updateDecodersHandler->getErrorEnabled() && updateDecodersHandler->getConnectionLast())
            tellProtocolsUpToDate();
        return;
    }
    // The dialog makes its own check and announces what it finds.
    auto* dialog = new UpdateDecodersDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->show();
}

void MainWindow::tellProtocolsUpToDate()
{
    using Vel_widgets::Vel_button;
    using Vel_widgets::Vel_icon_id;
    Vel_widgets::Vel_messagebox box(Vel_widgets::Vel_messagebox::Information, QString(),
                                    tr("Your protocols library is already up to date."));
    box.addButton(new Vel_button(nullptr, Vel_icon_id::check, tr("Ok")), QMessageBox::AcceptRole);
    box.exec();
}

void MainWindow::onProtocolsManager()
{
    DecodersManagerDialog::instance(true);
}


namespace {

// The widget or one of its parents below the window has no room.
bool onNoRoom(const QWidget& widget, const QWidget& window)
{
    for (const QWidget* each = &widget; each != nullptr && each != &window; each = each->parentWidget()) {
        if (each->width() <= 0 || each->height() <= 0)
            return true;
    }
    return false;
}

} // namespace

bool MainWindow::focusNextPrevChild(bool next)
{
    const QWidget* first = nullptr;
    while (QMainWindow::focusNextPrevChild(next)) {
        const QWidget* focus = QApplication::focusWidget();
        if (focus == nullptr || !onNoRoom(*focus, *this) || focus == first)
            return true;
        if (first == nullptr)
            first = focus;
    }
    return false;
}

bool MainWindow::eventFilter(QObject* object, QEvent* event)
{
    if (event->type() == QEvent::FileOpen) {
        tabbar.onOpen(static_cast<QFileOpenEvent*>(event)->file());
        return true;
    }
    return QMainWindow::eventFilter(object, event);
}

void MainWindow::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    decodedView.onWindowSizeChanged();
}

void MainWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    tabbar.adjustSize();
}

void MainWindow::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
}

bool MainWindow::askCloseWithUnsaved()
{
    using Vel_widgets::Vel_button;
    using Vel_widgets::Vel_icon_id;
    Vel_widgets::Vel_messagebox box(Vel_widgets::Vel_messagebox::Question, tr("Closing Zelvaro"),
                                    tr("If you close Zelvaro now, you may lose unsaved workspaces\nContinue?"));
    auto* close = new Vel_button(nullptr, Vel_icon_id::close, tr("Close"));
    box.addButton(close, QMessageBox::YesRole);
    box.addButton(new Vel_button(nullptr, Vel_icon_id::ban, tr("Cancel")), QMessageBox::NoRole);
    box.exec();
    return box.clickedButton() == close;
}

void MainWindow::storeWindowSet()
{
    if (AppSettings* settings = AppSettings::global()) {
        WindowSet window;
        window.geometry = saveGeometry();
        window.state = saveState(0);
        settings->setWindowSet(window);
    }
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (tabbar.isFileBusy()) {
        // A save still writes its file: the window closes once it is done.
        closeAfterFileJob = true;
        event->ignore();
        return;
    }
    if (quitting) {
        // Called again once the busy workspaces have ended.
        acceptCloseOnceWorkspacesEnded(event);
        return;
    }
    AppSettings* settings = AppSettings::global();
    // Unsaved work is asked about on every path, the restart one included:
    // a restart would lose it as surely as a close.
    if (tabbar.countUnsavedWorkspaces() > 0 && !askCloseWithUnsaved()) {
        event->ignore();
        return;
    }
    if (restartOnClose) {
        // Start-up starts the program again once this instance has ended.
        if (settings != nullptr)
            settings->clearCrashFlag();
    } else {
        storeWindowSet();
        if (settings != nullptr) {
            settings->save();
            // The one place that marks a run as ended cleanly.
            settings->clearCrashFlag();
        }
        if (DecodersManagerDialog* manager = DecodersManagerDialog::instance(false))
            manager->close();
    }
    quitting = true;
    // A workspace that still captures or runs scripts would make the window's
    // destruction wait for its threads: it is closed now, and ends them
    // while the event loop runs.
    tabbar.closeBusyWorkspaces();
    acceptCloseOnceWorkspacesEnded(event);
}

void MainWindow::acceptCloseOnceWorkspacesEnded(QCloseEvent* event)
{
    if (tabbar.closingCount() > 0 && !quitWaitOver) {
        // Closed again by the end of the last one or by the limit.
        if (!quitWaitTimer.isActive()) {
            hide();
            quitWaitTimer.start(quitWaitLimitMs);
        }
        event->ignore();
        return;
    }
    quitWaitTimer.stop();
    // A window shown again later closes as a new one does.
    quitting = false;
    quitWaitOver = false;
    event->accept();
}

void MainWindow::closeAfterFileJobWhenSettled()
{
    if (!closeAfterFileJob || tabbar.isFileBusy())
        return;
    if (!tabbar.modalWindows().settled()) {
        tabbar.modalWindows().notifyWhenSettled();
        return;
    }
    closeAfterFileJob = false;
    close();
}

void MainWindow::connectQuitWait()
{
    quitWaitTimer.setSingleShot(true);
    connect(&quitWaitTimer, &QTimer::timeout, this, [this] {
        quitWaitOver = true;
        qWarning() << "Closing with" << tabbar.closingCount()
                   << "workspaces whose capture or scripts have not ended within" << quitWaitLimitMs << "ms";
        close();
    });
    connect(&tabbar, &WorkspaceTabBar::closedWorkspacesGone, this, [this] {
        if (quitting && quitWaitTimer.isActive())
            close();
    });
}

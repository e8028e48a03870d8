// The window's answers to requests from outside its panels: files to open
// (command line, second start, drag and drop), the status-bar feed, device
// events, the online guide, the display-scaling restart and the workspace
// requests of a control client.

#include "highlevel/mainwindow/mainwindow.h"

#include "global/app_settings.h"
#include "global/maker_addresses.h"
#include "highlevel/workspace/workspace.h"
#include "highlevel/workspace/workspace_device.h"
#include "highlevel/workspace/workspace_status.h"
#include "vel_widgets/controls/vel_button.h"
#include "vel_widgets/controls/vel_messagebox.h"

#include <QDebug>
#include <QDesktopServices>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>

#include <algorithm>

namespace {

// Workspace files are recognised by their complete suffix, exactly:
// "capture.ORBEL" and "capture.backup.orbel" are not workspace files.
bool is_workspace_file(const QUrl& url)
{
    return url.isLocalFile() && QFileInfo(url.toLocalFile()).completeSuffix() == QLatin1String("orbel");
}

} // namespace

void MainWindow::anotherInstanceArguments(const QStringList& arguments)
{
    qDebug() << "MainWindow::anotherInstanceArguments(QStringList)";
    // Bring the window to the user, whom the second start was meant for:
    // restored first, then raised above the others and given the focus.
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    raise();
    activateWindow();
    if (arguments.size() > 1) {
        qDebug() << "Arguments of another instance:" << arguments.at(1);
        onOpen(arguments.at(1));
    }
}

bool MainWindow::onOpen(const QString& path)
{
    qDebug() << "MainWindow::onOpen(QString)" << path;
    return tabbar.onOpen(path);
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event)
{
    const QList<QUrl> urls = event->mimeData()->hasUrls() ? event->mimeData()->urls() : QList<QUrl>();
    if (std::any_of(urls.begin(), urls.end(), is_workspace_file))
        event->acceptProposedAction();
    else
        event->ignore();
}

void MainWindow::dropEvent(QDropEvent* event)
{
    if (!event->mimeData()->hasUrls()) {
        event->ignore();
        return;
    }
    // Taken first: opening runs dialogs and event loops, and the drag's data
    // belongs to the drag.
    const QList<QUrl> urls = event->mimeData()->urls();
    event->acceptProposedAction();
    for (const QUrl& url : urls) {
        if (is_workspace_file(url))
            tabbar.onOpen(url.toLocalFile());
    }
}

void MainWindow::report(Workspace* ws)
{
    QString status;
    QString name;
    if (ws != nullptr) {
        status = Workspace_Status::status_text(ws->get_status()->status_code());
        name = ws->get_device()->get_model_name();
    }
    statusbar.setDeviceStatus(status);
    statusbar.setDeviceName(name);
}

void MainWindow::onUpdateStatusBar()
{
    const statusbar_info_str_t info = dock.toolsPage()->getStatusInfo();
    statusbar.setSamplingRate(info.sampling_rate);
    statusbar.setCaptureTime(info.capture_time);
    statusbar.setTriggerInfo(info.trigger);
}

void MainWindow::onDeviceListChanged()
{
    qDebug() << "MainWindow::onDeviceListChanged()";
    if (Workspace* ws = tabbar.getCurrentWorkspace())
        ws->get_device()->notify_status();
}

void MainWindow::onDeviceDisconnected(QString sn)
{
    qDebug() << "MainWindow::onDeviceDisconnected" << sn;
    tabbar.deviceDisconnected(sn);
}

void MainWindow::onZelvaroSetChanged()
{
    // The panels read the general settings where they use them.
}

void MainWindow::onHelp()
{
    QDesktopServices::openUrl(maker_addresses::onlineGuide());
}

bool MainWindow::askRestartForScaling()
{
    using Vel_widgets::Vel_button;
    using Vel_widgets::Vel_icon_id;
    Vel_widgets::Vel_messagebox box(
        Vel_widgets::Vel_messagebox::Information, QString(),
        tr("Display parameters have been changed. To apply these changes, Zelvaro "
           "need to restarted.\r\nWould you like to restart Zelvaro now ?"));
    auto* yes = new Vel_button(nullptr, Vel_icon_id::check, tr("Yes"));
    box.addButton(yes, QMessageBox::YesRole);
    box.addButton(new Vel_button(nullptr, Vel_icon_id::ban, tr("No")), QMessageBox::NoRole);
    box.exec();
    return box.clickedButton() == yes;
}

void MainWindow::onNeedRebootForScaling()
{
    if (!askRestartForScaling())
        return;
    // Start-up starts the program again once this instance has ended.
    restartOnClose = true;
    close();
}

void MainWindow::onServerOpenWS(QString path)
{
    if (!tabbar.workspaces().isEmpty())
        return;
    tabbar.onOpen(path);
}

void MainWindow::onServerSaveWSAs(QString path)
{
    if (tabbar.getCurrentWorkspace() != nullptr)
        tabbar.onSave(path);
}

void MainWindow::onServerSaveWS()
{
    if (tabbar.getCurrentWorkspace() != nullptr)
        tabbar.onSave();
}

void MainWindow::onServerCloseWS()
{
    if (tabbar.getCurrentWorkspace() == nullptr)
        return;
    // A client cannot answer the save question: unsaved work stays open,
    // now and when a close that has to wait comes due.
    if (WorkspaceTabBar::keepsUnsavedOpen(tabbar.workspaces().first()))
        return;
    tabbar.closeTabWithoutQuestion(0);
}

void MainWindow::onServerGetStatus() {}

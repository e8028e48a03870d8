// The window's answers to the application update check, the restart for an
// install and the problem report.
#include "highlevel/mainwindow/mainwindow.h"

#include "global/app_settings.h"
#include "highlevel/reports/report_dialog.h"
#include "highlevel/scripts/update/handlerupdatedecoders.h"
#include "update/dialogs/update_app_dialog.h"
#include "update/dialogs/update_app_popup_dialog.h"
#include "update/handler_update_app.h"
#include "vel_widgets/controls/vel_button.h"
#include "vel_widgets/controls/vel_messagebox.h"

#include <QDebug>
#include <QGridLayout>
#include <QSpacerItem>

// Builds the handler once and makes the connections in the same branch, so repeated calls return
// the same object and one check gives one answer. The window is its parent and deletes it. The
// endpoints are copied in when it is made; later changes have to come through setUpdateEndpoints.
HandlerUpdateApp* MainWindow::appUpdateHandler()
{
    if (updateAppHandler == nullptr) {
        updateAppHandler = new HandlerUpdateApp(this);
        updateAppHandler->setFeedUrl(updateEndpoints.feed);
        updateAppHandler->setCaCertificates(updateEndpoints.authorities);
        connect(updateAppHandler, &HandlerUpdateApp::ready, this, &MainWindow::onUpdateAppAnswer);
        connect(updateAppHandler, &HandlerUpdateApp::msgError, this, &MainWindow::showUpdateCheckError);
    }
    return updateAppHandler;
}

// Keeps the endpoints for a handler that is not made yet and for the dialogs, which get them when
// they open. A handler that exists holds its own settings, so it is told as well.
void MainWindow::setUpdateEndpoints(const UpdateEndpoints& endpoints)
{
    updateEndpoints = endpoints;
    if (updateAppHandler != nullptr) {
        updateAppHandler->setFeedUrl(endpoints.feed);
        updateAppHandler->setCaCertificates(endpoints.authorities);
    }
}

void MainWindow::onUpdateAppRequest(bool silent)
{
    qDebug() << "MainWindow::onUpdateAppRequest(bool)" << silent;
    // The flag turns round here: a silent start-up check, true, becomes launch(false).
    appUpdateHandler()->launch(!silent);
}

// Reached through the handler's ready signal, which is connected only once updateAppHandler is
// set, hence no null test. A script-list check follows where no update dialog was opened for a
// state handled here.
void MainWindow::onUpdateAppAnswer()
{
    const bool interactive = updateAppHandler->isInteractive();
    // A copy, taken before any dialog: exec() runs an event loop, in which another check could
    // change the handler's state.
    const AppUpdateInfo info = updateAppHandler->result();
    switch (info.state) {
    case AppUpdateInfo::no_answer:
        startDecodersFollowUp();
        break;
    case AppUpdateInfo::other_package:
    case AppUpdateInfo::same_package:
        if (interactive) {
            showUpdateDialog(info);
        } else {
            UpdateAppPopupDialog popup(this);
            if (popup.exec() == QDialog::Accepted)
                showUpdateDialog(info);
            else
                startDecodersFollowUp();
        }
        break;
    // Only a user who asked is told that nothing is new; a silent check moves on to the scripts.
    case AppUpdateInfo::up_to_date:
        if (interactive)
            showUpdateDialog(info);
        else
            startDecodersFollowUp();
        break;
    // Any other state ends here, with neither a dialog nor the script check.
    default:
        break;
    }
}

void MainWindow::startDecodersFollowUp()
{
    const AppSettings* settings = AppSettings::global();
    if (settings != nullptr && settings->getZelvaroSet().enable_update_dec)
        updateDecodersHandler->launch(false);
}

void MainWindow::showUpdateDialog(const AppUpdateInfo& info)
{
    // With WA_DeleteOnClose the dialog is gone when exec() returns, so the pointer must not be
    // used after it.
    auto* dialog = new UpdateAppDialog(info, this, updateEndpoints);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &UpdateAppDialog::restartForInstall, this, &MainWindow::onRestartForInstall);
    dialog->exec();
}

void MainWindow::showUpdateCheckError(const QString& text, const QString& informative,
                                      const QString& detailed)
{
    using namespace Vel_widgets;
    Vel_messagebox box(Vel_messagebox::Warning, QString(), text);
    // setParent without flags would turn the box into a plain child widget inside the window;
    // passing its own flags keeps it a dialog.
    box.setParent(this, box.windowFlags());
    box.setInformativeText(informative);
    box.setDetailedText(detailed);
    box.addButton(new Vel_button(nullptr, Vel_icon_id::close, tr("Close")), QMessageBox::AcceptRole);
    // At least 400 pixels wide, so the detailed text is readable.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
        grid->addItem(new QSpacerItem(400, 0, QSizePolicy::Minimum, QSizePolicy::Expanding), grid->rowCount(),
                      0, 1, grid->columnCount());
    box.exec();
}

void MainWindow::onRestartForInstall()
{
    qDebug() << "MainWindow::onRestartForInstall()";
    // Set at once, so the flag already stands when the queued close runs.
    setRestartOnClose(true);
    // The update dialog is still running its modal loop: close once it is done.
    QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

void MainWindow::onReportDialog()
{
    auto* dialog = new ReportDialog(ReportDialog::user_report, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->exec();
}

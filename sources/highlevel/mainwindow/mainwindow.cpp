#include "highlevel/mainwindow/mainwindow.h"

#include "global/app_settings.h"
#include "global/app_version.h"
#include "highlevel/mainwindow/signalarea/workspace_painter.h"
#include "highlevel/scripts/manager/decodersmanagerdialog.h"
#include "highlevel/scripts/manager/updatedecodersdialog.h"
#include "highlevel/scripts/update/handlerupdatedecoders.h"

#include <QCloseEvent>
#include <QDebug>

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent)
{
    setWindowTitle(AppVersion::title());
    resize(1280, 800);
    updateDecodersHandler = new HandlerUpdateDecoders(this);
    // The signal area; without a workspace bound it shows the welcome page.
    signalArea = new WorkspacePainter(this);
    signalArea->workspaceChanged(nullptr, nullptr);
    setCentralWidget(signalArea);
    connect(updateDecodersHandler, &HandlerUpdateDecoders::ready, this, &MainWindow::onDecodersListReady);
}

MainWindow::~MainWindow()
{
    // Also reached when a failure ended the event loop: the crash flag stays
    // set, so the next start offers the problem report.
    if (AppSettings* settings = AppSettings::global())
        settings->save();
}

void MainWindow::updateStyleSheet()
{
    signalArea->themeChanged();
    if (DecodersManagerDialog* manager = DecodersManagerDialog::instance(false))
        manager->updateColors();
}

void MainWindow::anotherInstanceArguments(const QStringList& arguments)
{
    qDebug() << "MainWindow::anotherInstanceArguments(QStringList)";
    // Bring the window to the user, whom the second start was meant for.
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    raise();
    activateWindow();
    if (arguments.size() > 1) {
        qDebug() << "Arguments of another instance:" << arguments;
        onOpen(arguments.at(1));
    }
}

void MainWindow::onOpen(const QString& path)
{
    // The workspace tab bar that opens files is not part of the window yet.
    qDebug() << "MainWindow::onOpen(QString)" << path;
}

void MainWindow::onUpdateAppRequest(bool silent)
{
    // The update handler is not part of the window yet.
    qDebug() << "MainWindow::onUpdateAppRequest(bool)" << silent;
}

void MainWindow::onUpdateDecRequest(bool silent)
{
    qDebug() << "MainWindow::onUpdateDecRequest(bool)" << silent;
    updateDecodersHandler->launch(!silent);
}

void MainWindow::onDecodersListReady()
{
    if (updateDecodersHandler->getNeededUp().isEmpty() && updateDecodersHandler->getNewlyAdded().isEmpty())
        return;
    // The dialog makes its own check and announces what it finds.
    auto* dialog = new UpdateDecodersDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->show();
}

void MainWindow::onProtocolsManager()
{
    DecodersManagerDialog::instance(true);
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (AppSettings* settings = AppSettings::global()) {
        WindowSet window;
        window.geometry = saveGeometry();
        window.state = saveState();
        settings->setWindowSet(window);
        settings->save();
        // The one place that marks a run as ended cleanly.
        settings->clearCrashFlag();
    }
    if (DecodersManagerDialog* manager = DecodersManagerDialog::instance(false))
        manager->close();
    event->accept();
}

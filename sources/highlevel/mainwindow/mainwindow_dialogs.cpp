#include "highlevel/mainwindow/about/about_dialog.h"
#include "highlevel/mainwindow/mainwindow.h"
#include "highlevel/mainwindow/settings/settings_dialog.h"

// Each opening builds a new dialog over the window; it deletes itself when
// it closes.

void MainWindow::onSettingDialog()
{
    auto* dialog = new SettingsDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setModal(true);
    connect(dialog, &SettingsDialog::connectShortcut, this, &MainWindow::connectShortcut);
    connect(dialog, &SettingsDialog::needRebootForScaling, this, &MainWindow::onNeedRebootForScaling);
    dialog->show();
}

void MainWindow::onAbout()
{
    auto* dialog = new AboutDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setModal(true);
    dialog->show();
}

/*
 * Carries out the window and dialog steps of start-up and shut-down with Qt widgets. The main
 * window exists from createMainWindow to destroyMainWindow, and the methods that call it in
 * between do not check for null, so the caller must keep to that order. The wish to restart is
 * taken from the window as it goes and outlives it in the shell.
 */
#include "main/application_shell.h"

#include "global/app_settings.h"
#include "highlevel/mainwindow/demo/demo_dialog.h"
#include "highlevel/reports/report_dialog.h"
#include "highlevel/mainwindow/mainwindow.h"
#include "singleinstance/local_peer.h"
#include "vel_widgets/controls/vel_button.h"
#include "vel_widgets/controls/vel_messagebox.h"
#include "vel_widgets/theme/vel_color.h"
#include "vel_widgets/theme/vel_font.h"

#include <QApplication>
#include <QDebug>
#include <QMessageBox>
#include <QStyleFactory>

ApplicationShell::ApplicationShell() = default;

ApplicationShell::~ApplicationShell() = default;

void ApplicationShell::setStyle()
{
    // QApplication takes ownership of the style object.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    Vel_widgets::installFontSubstitutes();
}

void ApplicationShell::runCrashReportDialog()
{
    // Start-up offers the report before it themes the main window: the
    // dialog takes the stored theme now.
    if (const AppSettings* settings = AppSettings::global())
        applyTheme(settings->getLightTheme());
    // The dialog must be on the heap: with WA_DeleteOnClose it deletes itself when closed, so the
    // pointer is no longer valid once exec returns.
    auto* dialog = new ReportDialog(ReportDialog::after_crash, nullptr);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->exec();
}

void ApplicationShell::applyTheme(int theme)
{
    Vel_widgets::Vel_color::instance()->setTheme(theme);
}

void ApplicationShell::createMainWindow()
{
    window_ = std::make_unique<MainWindow>();
    DemoDialog::install_as_demo_offer();
}

void ApplicationShell::connectHandover(LocalPeer& peer)
{
    // Needs the window to exist already. Qt drops the connection when either end is destroyed, so
    // destroyMainWindow has nothing to disconnect.
    QObject::connect(&peer, &LocalPeer::anotherInstanceArguments, window_.get(),
                     &MainWindow::anotherInstanceArguments);
}

void ApplicationShell::openFile(const QString& path)
{
    window_->onOpen(path);
}

void ApplicationShell::showMainWindow()
{
    window_->show();
    window_->updateStyleSheet();
}

void ApplicationShell::updateStyleSheet()
{
    window_->updateStyleSheet();
}

bool ApplicationShell::askBackToLightTheme()
{
    Vel_widgets::Vel_messagebox question(Vel_widgets::Vel_messagebox::Question,
                                         QObject::tr("New Appearance for your Zelvaro"),
                                         QObject::tr("What do you think about this new dark theme ?"));
    using Vel_widgets::Vel_button;
    using Vel_widgets::Vel_icon_id;
    question.addButton(new Vel_button(nullptr, Vel_icon_id::circle_o, QObject::tr("Great !"), false),
                       QMessageBox::YesRole);
    // Kept in a variable because the answer is found by comparing the clicked button with this
    // pointer; any other result counts as keeping the new theme.
    auto* back =
        new Vel_button(nullptr, Vel_icon_id::circle_o, QObject::tr("Back to the old light theme"), false);
    question.addButton(back, QMessageBox::NoRole);
    question.exec();
    return question.clickedButton() == back;
}

void ApplicationShell::startApplicationUpdateCheck()
{
    window_->onUpdateAppRequest(true);
}

void ApplicationShell::startScriptListCheck()
{
    window_->onUpdateDecRequest(true);
}

void ApplicationShell::destroyMainWindow()
{
    // Read before the window is deleted, as restartRequested is meant to be asked afterwards.
    // Without a window the flag becomes false, so a second call would lose the wish to restart.
    restart_ = window_ != nullptr && window_->isRestartOnClose();
    window_.reset();
}

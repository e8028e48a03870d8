/*
 * Takes one run of the program from its first dialog to the end of its main window, acting on the
 * screen through a StartupShell. The order of the steps carries the logic: what the previous run
 * left behind is reported before this run clears the session folder and sets its own crash flag,
 * and the window exists before anything is opened, shown or asked.
 */
#include "main/startup/first_instance.h"

#include "main/startup/startup_shell.h"

#include "global/app_settings.h"
#include "global/log_message_handler.h"
#include "global/owner_only_files.h"
#include "global/system_info.h"

#include <QDebug>
#include <QDir>

#include <exception>

// Everything below the path is deleted, so it must name a folder with nothing else to keep. If the
// new folder cannot be made, a warning is logged and start-up goes on.
void resetLastSessionFolder(const QString& path)
{
    QDir(path).removeRecursively();
    if (!owner_only::makeFolder(path))
        qWarning().noquote() << QStringLiteral("Could not create the last-session folder %1").arg(path);
}

namespace {

// Must run before setCrashFlag, so that the flag read here is the previous run's. A crash is
// logged in any case; the dialog also needs the alwaysask setting.
void offerCrashReport(AppSettings& settings, const SystemInfo& system_info, StartupShell& shell)
{
    if (!settings.getReportsSet().crash)
        return;
    qWarning() << "The last session was closed prematurely (crashed)";
    if (!settings.getReportsSet().alwaysask)
        return;
    shell.runCrashReportDialog();
    system_info.feedback();
}

void askAboutDarkTheme(AppSettings& settings, StartupShell& shell)
{
    if (settings.getDarkThemeAlreadyShown())
        return;
    const bool back_to_light = shell.askBackToLightTheme();
    ZelvaroSet general = settings.getZelvaroSet();
    general.light_theme = back_to_light ? 0 : 1;
    settings.setZelvaroSet(general);
    shell.applyTheme(settings.getZelvaroSet().light_theme);
    // Recorded only after the answer, so a run that ends while the question is open asks again
    // next time.
    settings.setDarkThemeAlreadyShown(true);
    shell.updateStyleSheet();
}

void startSilentCheck(AppSettings& settings, StartupShell& shell)
{
    // Never both: the script list is checked here only when the application
    // check is off.
    if (settings.getZelvaroSet().enable_update_app)
        shell.startApplicationUpdateCheck();
    else if (settings.getZelvaroSet().enable_update_dec)
        shell.startScriptListCheck();
}

// Turns an exception that leaves the event loop into an exit code, so that runFirstInstance still
// destroys the main window.
int runEventLoop(const std::function<int()>& event_loop)
{
    try {
        return event_loop();
    } catch (const std::exception& error) {
        qDebug() << "main exception" << error.what();
    } catch (...) {
        qDebug() << "UNHANDLED EXECPTION";
    }
    return exit_code_unhandled_exception;
}

} // namespace

int runFirstInstance(AppSettings& settings, const SystemInfo& system_info, LocalPeer& peer,
                     StartupShell& shell, const QStringList& arguments,
                     const std::function<int()>& event_loop)
{
    shell.setStyle();
    // The dialog still sees the previous run's last-session files.
    offerCrashReport(settings, system_info, shell);
    // Only the instance that runs rolls its log over, once the report of a
    // crashed run has taken that run's lines.
    startLogRollOver();
    resetLastSessionFolder(settings.lastSessionFolder());
    // Stays set until a normal close clears it.
    settings.setCrashFlag();
    shell.applyTheme(settings.getLightTheme());
    shell.createMainWindow();
    shell.connectHandover(peer);
    // The first argument is the program itself: a list of one opens nothing, and otherwise the
    // second entry is the file to open.
    if (arguments.size() > 1)
        shell.openFile(arguments.at(1));
    shell.showMainWindow();
    askAboutDarkTheme(settings, shell);
    startSilentCheck(settings, shell);
    const int exit_code = runEventLoop(event_loop);
    shell.destroyMainWindow();
    return exit_code;
}

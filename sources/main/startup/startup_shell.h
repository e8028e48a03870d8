#pragma once

#include <QString>

class LocalPeer;

// The windows, dialogs and widget-kit services that start-up drives. The
// program's shell builds the real ones; tests drive start-up with their own.
class StartupShell
{
public:
    virtual ~StartupShell() = default;

    // The application-wide widget style ("Fusion").
    virtual void setStyle() = 0;
    // The problem-report dialog offered after a crash, run modally.
    virtual void runCrashReportDialog() = 0;
    // Sets the colour theme (0 light, 1 dark).
    virtual void applyTheme(int theme) = 0;
    virtual void createMainWindow() = 0;
    // Connects the peer's hand-over to the main window.
    virtual void connectHandover(LocalPeer& peer) = 0;
    virtual void openFile(const QString& path) = 0;
    // Shows the main window and styles it.
    virtual void showMainWindow() = 0;
    virtual void updateStyleSheet() = 0;
    // Asks once about the dark theme; true when the user goes back to the
    // light theme.
    virtual bool askBackToLightTheme() = 0;
    // The silent application update check / online script-list check.
    virtual void startApplicationUpdateCheck() = 0;
    virtual void startScriptListCheck() = 0;
    virtual void destroyMainWindow() = 0;
    // After destroyMainWindow: the window asked for the program to start
    // again once this instance has ended.
    virtual bool restartRequested() const { return false; }
};

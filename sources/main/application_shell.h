/*
 * Implements the StartupShell steps on real widgets, so that start-up code can work through the
 * interface while this class owns the main window.
 */
#pragma once

#include "main/startup/startup_shell.h"

#include <memory>

class MainWindow;

// The real windows and dialogs behind start-up.
class ApplicationShell final : public StartupShell
{
public:
    // Constructor and destructor are defined in the source file, where MainWindow is complete:
    // unique_ptr cannot delete a class that is only declared.
    ApplicationShell();
    ~ApplicationShell() override;

    void setStyle() override;
    void runCrashReportDialog() override;
    void applyTheme(int theme) override;
    void createMainWindow() override;
    void connectHandover(LocalPeer& peer) override;
    void openFile(const QString& path) override;
    void showMainWindow() override;
    void updateStyleSheet() override;
    bool askBackToLightTheme() override;
    void startApplicationUpdateCheck() override;
    void startScriptListCheck() override;
    void destroyMainWindow() override;
    bool restartRequested() const override { return restart_; }

private:
    std::unique_ptr<MainWindow> window_;
    // Set by destroyMainWindow; false until then.
    bool restart_ = false;
};

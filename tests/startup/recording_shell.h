#pragma once

#include "main/startup/startup_shell.h"

#include <QStringList>

#include <functional>

namespace startup_test {

// Records what start-up asks of the windows and dialogs, in order.
class RecordingShell : public StartupShell
{
public:
    void setStyle() override { calls << QStringLiteral("style"); }
    void runCrashReportDialog() override
    {
        calls << QStringLiteral("report dialog");
        if (on_report)
            on_report();
    }
    void applyTheme(int theme) override { calls << QStringLiteral("theme %1").arg(theme); }
    void createMainWindow() override { calls << QStringLiteral("main window"); }
    void connectHandover(LocalPeer&) override { calls << QStringLiteral("hand-over"); }
    void openFile(const QString& path) override { calls << QStringLiteral("open ") + path; }
    void showMainWindow() override { calls << QStringLiteral("show"); }
    void updateStyleSheet() override { calls << QStringLiteral("style sheet"); }
    bool askBackToLightTheme() override
    {
        calls << QStringLiteral("dark theme question");
        return back_to_light;
    }
    void startApplicationUpdateCheck() override { calls << QStringLiteral("application check"); }
    void startScriptListCheck() override { calls << QStringLiteral("script-list check"); }
    void destroyMainWindow() override
    {
        calls << QStringLiteral("main window gone");
        if (on_destroy)
            on_destroy();
    }

    bool restartRequested() const override { return restart; }

    bool back_to_light = false;
    // The window asked for a restart when it closed.
    bool restart = false;
    // What the window's destructor does besides going away.
    std::function<void()> on_destroy;
    // What the report dialog does besides running.
    std::function<void()> on_report;
    QStringList calls;
};

} // namespace startup_test

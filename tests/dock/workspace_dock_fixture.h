#pragma once

// One workspace dock for the whole test program, driven as the main window
// drives it: through workspaceChanged(from, to) with real demo workspaces.
// Its tools page is reached through the page's probe.

#include "dock_fixture.h"

#include "global/app_settings.h"
#include "highlevel/mainwindow/dock/workspace_dock.h"

#include <QTemporaryDir>

#include <memory>

namespace dock_test {

class WorkspaceDockTest : public ::testing::Test
{
public:
    static void dropSharedDock();

protected:
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;

    static WorkspaceDock& dock() { return *sharedDock_; }
    static DockPageTools& tools() { return *sharedDock_->toolsPage(); }
    DockPageToolsProbe probe() { return DockPageToolsProbe(tools()); }
    // Makes `to` current, as the tab bar announces it.
    void show(Workspace* to);

    // Every channel of the workspace holds samples 0 to `samples`.
    static void fillSamples(Workspace& ws, std::int64_t samples);
    // The warning button of the tools page with that text.
    Vel_widgets::Vel_warningbutton* warning(const QString& text);

    std::unique_ptr<AppSettings> settings;
    AppSettings* previousSettings = nullptr;
    QTemporaryDir folder;

private:
    static WorkspaceDock* sharedDock_;
};

} // namespace dock_test

#pragma once

// One main window for the whole test program (building it takes long under
// the sanitizers), over an isolated data folder: no update checks, no demo
// dialog, simulated device libraries behind the devices monitor. Each test
// leaves it without workspaces.

#include "common/demo_workspaces.h"
#include "common/no_secrets.h"
#include "common/wait_serving_events.h"
#include "global/app_settings.h"
#include "highlevel/mainwindow/mainwindow.h"
#include "vel_widgets/theme/vel_color.h"

#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

class ButtonStartStop;

namespace window_test {

using namespace demo_workspaces;

// What the shared window was like right after its construction.
struct first_start
{
    QSize size;
    int themeField = -1;
    int theme = -1;
};

// The start/stop button that the tools page shows.
ButtonStartStop* start_button(MainWindow& window);

// Waits for the end of the save, open or duplicate the tab bar runs (they
// run on a worker); true once it ended and its results are in place.
inline bool file_job_ended(MainWindow& window)
{
    return test_wait::until_serving_events([&] { return !window.tabBar().isFileBusy(); });
}

class WindowTest : public ::testing::Test
{
public:
    static void dropShared();

protected:
    void SetUp() override;
    void TearDown() override;

    // The shared window, built on first use.
    static MainWindow& window();
    // Destroys the shared window now (the next test builds a new one).
    static void destroyWindow();
    static AppSettings& settings() { return *settings_; }
    static const first_start& firstStart() { return first_; }

    static QVariant readConfig(const QString& key);
    static QString path(const QString& name);

private:
    static QTemporaryDir* folder_;
    static AppSettings* settings_;
    static MainWindow* window_;
    static first_start first_;
};

} // namespace window_test

#pragma once

// What the popup tests share: demo workspaces of each family, a capture of
// the user-action log lines, the theme put back after a test, and the
// popups' pictures for a visual check.

#include "common/demo_workspaces.h"
#include "highlevel/workspace/workspace.h"
#include "highlevel/workspace/workspace_device.h"
#include "hw/simulated/sim_environment.h"
#include "vel_widgets/theme/vel_color.h"

#include <QImage>
#include <QStringList>
#include <QWidget>
#include <gtest/gtest.h>

#include <memory>

namespace popup_test {

// The demo serial numbers and the simulated libraries of every GUI test.
using namespace demo_workspaces;

class PopupTest : public ::testing::Test
{
protected:
    void SetUp() override { environment(); }
    void TearDown() override
    {
        Vel_widgets::Vel_color::instance()->setTheme(Vel_widgets::Vel_color::light_theme);
    }

    std::unique_ptr<Workspace> make(const QString& serial)
    {
        auto workspace = std::make_unique<Workspace>(serial, nullptr);
        // Tests look at what a popup's write marks.
        workspace->set_modified(false);
        return workspace;
    }
    static bool modified(const Workspace& workspace) { return !workspace.get_file_info().saved; }
};

// Collects the information-level lines (the user-action log) while alive.
class LogCapture
{
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    QStringList lines() const;

private:
    QtMessageHandler previous_;
};

// The popup laid out, shown offscreen and grabbed.
QImage grabPopup(QWidget* popup);

// Presses and releases the left button at the widget's centre.
void click(QWidget* widget);

} // namespace popup_test

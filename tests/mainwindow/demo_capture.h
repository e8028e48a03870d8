#pragma once

// A demo capture as a user starts it: the tools page's visible start/stop
// button.

#include "window_fixture.h"

#include "features/trs/manager.h"
#include "highlevel/mainwindow/dock/button_start_stop.h"
#include "highlevel/workspace/workspace_device.h"
#include "highlevel/workspace/workspace_status.h"

#include <QTest>

namespace window_test {

// The visible start/stop button of the tools page.
inline ButtonStartStop* start_button(MainWindow& window)
{
    for (ButtonStartStop* button : window.toolsPage().findChildren<ButtonStartStop*>()) {
        if (button->isVisibleTo(&window.toolsPage()))
            return button;
    }
    return nullptr;
}

// Start Demo, then back to "Demo mode" with the button released.
inline bool run_demo(MainWindow& window, Workspace& ws)
{
    ButtonStartStop* button = start_button(window);
    if (button == nullptr || button->currentText() != QStringLiteral("Start Demo"))
        return false;
    QTest::mouseClick(button, Qt::LeftButton);
    return test_wait::until_serving_events([&] {
        return ws.get_status()->status_code() == Workspace_Status::demo && !button->isChecked() &&
               button->isEnabled() && ws.get_device()->get_trs_manager().get_available_samples() > 0;
    });
}

} // namespace window_test

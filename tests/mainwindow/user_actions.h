#pragma once

// What the tests do as a user would: start a demo capture with the tools
// page's start/stop button, press the page's controls and open its
// sections, point at the waveform view, send keys to the active window.

#include "window_fixture.h"

#include "features/trs/manager.h"
#include "highlevel/mainwindow/dock/button_start_stop.h"
#include "highlevel/mainwindow/dock/item_triggerposition.h"
#include "highlevel/mainwindow/menu/workspace_setting_bubble.h"
#include "highlevel/workspace/script_manager.h"
#include "highlevel/workspace/workspace_device.h"
#include "highlevel/workspace/workspace_status.h"
#include "vel_widgets/controls/vel_warningbutton.h"
#include "vel_widgets/sections/vel_toolbox.h"
#include "vel_widgets/sections/vel_toolbox_button.h"
#include "vel_widgets/tabs/vel_tabbar_buttons.h"

#include <QApplication>
#include <QCursor>
#include <QFile>
#include <QMouseEvent>
#include <QSplitter>
#include <QTest>
#include <gtest/gtest.h>

namespace window_test {

// A click on "Start Demo"; false when the button does not read so.
inline bool click_start_demo(MainWindow& window)
{
    ButtonStartStop* button = start_button(window);
    if (button == nullptr || button->currentText() != QStringLiteral("Start Demo"))
        return false;
    QTest::mouseClick(button, Qt::LeftButton);
    return true;
}

// The demo capture started has ended: back to "Demo mode" with the button
// released and samples held.
inline bool demo_run_ended(MainWindow& window, Workspace& ws)
{
    ButtonStartStop* button = start_button(window);
    return button != nullptr && test_wait::until_serving_events([&] {
               return ws.get_status()->status_code() == Workspace_Status::demo && !button->isChecked() &&
                      button->isEnabled() && ws.get_device()->get_trs_manager().get_available_samples() > 0;
           });
}

// Start Demo, then back to "Demo mode" with the button released.
inline bool run_demo(MainWindow& window, Workspace& ws)
{
    return click_start_demo(window) && demo_run_ended(window, ws);
}

// A demo workspace of that serial number in a new tab, with the decoder
// script when one is named, after one demo capture; null when the capture
// did not come.
inline Workspace* captured_demo(MainWindow& w, const QString& serial, const QString& decoder = QString())
{
    auto* ws = new Workspace(serial, nullptr);
    w.tabBar().onAdd(ws);
    if (!decoder.isEmpty())
        ws->get_device()->get_script_manager().add_decoder(decoder);
    return run_demo(w, *ws) ? ws : nullptr;
}

// A visible control of the tools page by the text it shows.
template <typename Control>
Control* tools_control(MainWindow& w, const QString& text)
{
    for (Control* control : w.toolsPage().findChildren<Control*>()) {
        if (control->isVisibleTo(&w.toolsPage()) && control->text() == text)
            return control;
    }
    return nullptr;
}

// A warning of the tools page with that text shows.
inline bool warning_shown(MainWindow& w, const QString& text)
{
    for (auto* warning : w.toolsPage().findChildren<Vel_widgets::Vel_warningbutton*>()) {
        if (warning->isVisibleTo(&w.toolsPage()) && warning->text() == text)
            return true;
    }
    return false;
}

// A section of the tools page by its title; null when there is none.
inline Vel_widgets::Vel_toolbox* tools_section(MainWindow& w, const QString& title)
{
    for (Vel_widgets::Vel_toolbox* box : w.toolsPage().findChildren<Vel_widgets::Vel_toolbox*>()) {
        if (box->header()->text() == title)
            return box;
    }
    return nullptr;
}

// The shown section of the tools page with that title ("Device",
// "Trigger"): each family has its own, and only the bound one's shows.
inline Vel_widgets::Vel_toolbox* shown_section(MainWindow& w, const QString& title)
{
    for (Vel_widgets::Vel_toolbox* box : w.toolsPage().findChildren<Vel_widgets::Vel_toolbox*>()) {
        if (box->isVisibleTo(&w.toolsPage()) && box->header()->text() == title)
            return box;
    }
    return nullptr;
}

// The position item of the open trigger section; null while none shows.
inline item_triggerposition* shown_trigger_position(MainWindow& w)
{
    for (item_triggerposition* item : w.toolsPage().findChildren<item_triggerposition*>()) {
        if (item->isVisible())
            return item;
    }
    return nullptr;
}

// The shown trigger section, opened with a click on its header when it was
// closed, once it has settled with its position showing; null otherwise.
inline Vel_widgets::Vel_toolbox* open_trigger_section(MainWindow& w)
{
    Vel_widgets::Vel_toolbox* trigger = shown_section(w, QStringLiteral("Trigger"));
    if (trigger == nullptr)
        return nullptr;
    if (!trigger->isChecked())
        QTest::mouseClick(trigger->header(), Qt::LeftButton);
    const bool open = test_wait::until_serving_events(
        [&] { return shown_trigger_position(w) != nullptr && !trigger->isAnimating(); });
    return open ? trigger : nullptr;
}

// A section of the tools page opened or closed with a click on its header.
inline bool click_section(MainWindow& w, const QString& title)
{
    Vel_widgets::Vel_toolbox* box = tools_section(w, title);
    if (box == nullptr)
        return false;
    QTest::mouseClick(box->header(), Qt::LeftButton);
    return true;
}

// Keys go to the active main window, as a user's would.
inline bool activate(MainWindow& w)
{
    w.activateWindow();
    return test_wait::until_serving_events([&] { return QApplication::activeWindow() == &w; });
}

// The current workspace saved to `file`, written anew, and the window
// active again once the save has ended; false when the save did not start.
inline bool saved_to(MainWindow& w, const QString& file)
{
    QFile::remove(file);
    return w.tabBar().onSave(file) && file_job_ended(w) && activate(w);
}

// The pointer moved onto a widget from elsewhere, and the widget painted.
inline void point_at(QWidget& widget, const QPoint& at)
{
    QCursor::setPos(QPoint(-5000, -5000));
    QCoreApplication::processEvents();
    QTest::mouseMove(&widget, at);
    QCoreApplication::processEvents();
    widget.repaint();
}

// The main window's handle between the views and the decoded-data panel,
// dragged by the user so that the panel becomes `width` pixels wide.
inline void drag_panel_to(MainWindow& w, int width)
{
    QSplitter& splitter = w.sideSplitter();
    QSplitterHandle* handle = splitter.handle(1);
    const QPoint grab = handle->rect().center();
    const QPoint start = handle->mapToGlobal(grab);
    const int shift = splitter.sizes().value(1) - width;
    const auto send = [&](QEvent::Type type, const QPoint& global, Qt::MouseButton button,
                          Qt::MouseButtons held) {
        QMouseEvent event(type, QPointF(handle->mapFromGlobal(global)), QPointF(global), button, held,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(handle, &event);
    };
    send(QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseMove, start + QPoint(shift / 2, 0), Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseMove, start + QPoint(shift, 0), Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, start + QPoint(shift, 0), Qt::LeftButton, Qt::NoButton);
}

// "Use printer friendly colors" of the main menu, ticked or cleared as a
// user does.
inline void click_printer_colours(MainWindow& w)
{
    WorkspaceSettingBubble& menu = w.tabBar().settingBubble();
    if (!menu.isVisible())
        QTest::mouseClick(w.tabBar().settingsButton(), Qt::LeftButton);
    ASSERT_TRUE(test_wait::until_serving_events([&] { return menu.printerColorsBox().isVisible(); }));
    QTest::mouseClick(&menu.printerColorsBox(), Qt::LeftButton);
    menu.hide();
}

} // namespace window_test

// The dock as a user meets it while working: a capture that goes on while
// other tabs are looked at, and the mouse wheel over a page that scrolls.

#include "user_actions.h"

#include "features/devices/devices_monitor.h"
#include "highlevel/mainwindow/dock/button_start_stop.h"
#include "highlevel/mainwindow/dock/item_triggerposition.h"
#include "highlevel/workspace/message_boxes.h"
#include "highlevel/workspace/workspace_device.h"
#include "highlevel/workspace/workspace_status.h"
#include "hw/kt/kt_config.h"
#include "hw/simulated/kt/kt_device.h"
#include "vel_widgets/controls/vel_slider.h"
#include "vel_widgets/sections/vel_toolbox.h"
#include "vel_widgets/sections/vel_toolbox_button.h"
#include "vel_widgets/tabs/vel_tabbar.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QWheelEvent>
#include <QtTest/qtestspontaneevent.h>

using namespace window_test;

namespace {

bool device_and_trigger_locked(MainWindow& w)
{
    Vel_widgets::Vel_toolbox* device = shown_section(w, QStringLiteral("Device"));
    Vel_widgets::Vel_toolbox* trigger = shown_section(w, QStringLiteral("Trigger"));
    return device && trigger && !device->isEnabled() && !trigger->isEnabled();
}

void click_workspace_tab(MainWindow& w, int index)
{
    QTabBar* tabs = w.tabBar().tabWidget()->tabBar();
    QTest::mouseClick(tabs, Qt::LeftButton, Qt::NoModifier, tabs->tabRect(index).center());
}

// A wheel turn as the system delivers it: to the widget under the pointer,
// travelling on to its parents while nobody takes it.
void turn_wheel_over(QWidget* widget, const QPoint& at, int angle)
{
    QWheelEvent wheel(QPointF(at), QPointF(widget->mapToGlobal(at)), QPoint(), QPoint(0, angle), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QSpontaneKeyEvent::setSpontaneous(&wheel);
    qApp->notify(widget, &wheel);
}

QScrollArea* dock_scroll_area(MainWindow& w)
{
    for (QScrollArea* area : w.toolsPage().findChildren<QScrollArea*>()) {
        if (area->window() == &w && area->isVisible())
            return area;
    }
    return nullptr;
}

} // namespace

// A workspace waits for its trigger on an emulated KT3 while the user looks
// at another tab and comes back: its device and trigger settings stay
// locked until the capture is stopped.
TEST_F(WindowTest, ACapturingWorkspaceKeepsItsDockLockedWhateverTheTabSwitches)
{
    MainWindow& w = window();
    const std::string serial = "6403123A0078";
    auto board = std::make_shared<sim::kt_device>(serial);
    board->plug_into(environment());
    board->hold_trigger(true);
    devices_monitor::instance()->start();
    ASSERT_TRUE(test_wait::until([&] { return devices_monitor::instance()->is_connected(serial); }));
    QStringList errors;
    const workspace_boxes::handlers previous = workspace_boxes::install(
        {[](const QString&) { return false; }, [&errors](const QString& text) { errors << text; }});

    auto* capturing = new Workspace(QString::fromStdString(serial), nullptr);
    w.tabBar().onAdd(capturing);
    w.tabBar().onAdd(new Workspace(kt4_demo, nullptr));
    click_workspace_tab(w, 0);
    ASSERT_EQ(w.tabBar().getCurrentWorkspace(), capturing);
    ASSERT_FALSE(device_and_trigger_locked(w));

    kt::config config = capturing->get_device()->get_kt_config();
    config.cap_depth = 4096;
    config.post_trig_depth = 2048;
    capturing->get_device()->set_kt_config(config);
    QTest::mouseClick(start_button(w), Qt::LeftButton);
    ASSERT_TRUE(test_wait::until_serving_events([&] {
        return board->armed() && device_and_trigger_locked(w);
    })) << errors.join('\n').toStdString();

    click_workspace_tab(w, 1);
    EXPECT_TRUE(test_wait::until_serving_events([&] { return !device_and_trigger_locked(w); }));
    click_workspace_tab(w, 0);
    ASSERT_EQ(w.tabBar().getCurrentWorkspace(), capturing);
    EXPECT_TRUE(device_and_trigger_locked(w));
    EXPECT_TRUE(start_button(w)->isChecked());
    // Reports waiting in the queue keep it so.
    QCoreApplication::processEvents();
    EXPECT_TRUE(device_and_trigger_locked(w));

    QTest::mouseClick(start_button(w), Qt::LeftButton);
    EXPECT_TRUE(test_wait::until_serving_events([&] {
        const unsigned code = capturing->get_status()->status_code();
        return code == Workspace_Status::ready && !device_and_trigger_locked(w);
    }));
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();

    while (w.tabBar().tabCount() > 0)
        w.tabBar().closeTabWithoutQuestion(0);
    workspace_boxes::install(previous);
    board->hold_trigger(false);
    board->pull_out_of(environment());
    test_wait::until([&] { return !devices_monitor::instance()->is_connected(serial); });
}

// The dock is taller than the window: a wheel turn over the trigger
// position scrolls the page and leaves the position where the user put it;
// once the user has clicked the slider, the wheel moves it.
TEST_F(WindowTest, TheWheelOverTheDockScrollsThePageUnlessTheSliderHasTheFocus)
{
    MainWindow& w = window();
    const QSize size = w.size();
    w.tabBar().onAdd(new Workspace(kt4_demo, nullptr));
    w.resize(size.width(), 420);
    // The user opens the trigger section.
    ASSERT_NE(open_trigger_section(w), nullptr);
    QScrollArea* area = dock_scroll_area(w);
    item_triggerposition* position = shown_trigger_position(w);
    ASSERT_NE(area, nullptr);
    ASSERT_TRUE(test_wait::until_serving_events([&] { return area->verticalScrollBar()->maximum() > 0; }));
    area->ensureWidgetVisible(position);
    QScrollBar* bar = area->verticalScrollBar();
    // A turn that the page can follow: up unless it is at the top.
    const int angle = bar->value() > bar->minimum() ? 120 : -120;
    const int before = position->value();

    struct spot
    {
        const char* name;
        QWidget* widget;
    };
    for (const spot& s : {spot{"slider", position->slider()}, spot{"label", position->button()}}) {
        SCOPED_TRACE(s.name);
        area->ensureWidgetVisible(position);
        const int scrolled = bar->value();
        turn_wheel_over(s.widget, s.widget->rect().center(), angle);
        EXPECT_EQ(position->value(), before);
        EXPECT_NE(bar->value(), scrolled);
    }

    // A click gives the slider the focus (and may move it a step); the
    // wheel then moves it, and the page stays.
    area->ensureWidgetVisible(position);
    Vel_widgets::Vel_slider* slider = position->slider();
    w.activateWindow();
    ASSERT_TRUE(test_wait::until_serving_events([&] { return QApplication::activeWindow() == &w; }));
    QTest::mouseClick(slider, Qt::LeftButton, Qt::NoModifier, slider->rect().center());
    // The focus arrives with the window's activation when that comes later.
    ASSERT_TRUE(test_wait::until_serving_events([&] { return slider->hasFocus(); }));
    const int clicked = position->value();
    const int scrolled = bar->value();
    const int step = clicked < item_triggerposition::max_position ? 1 : -1;
    turn_wheel_over(slider, slider->rect().center(), 120 * step);
    EXPECT_EQ(position->value(), clicked + step);
    EXPECT_EQ(bar->value(), scrolled);

    w.resize(size);
}

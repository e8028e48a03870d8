// A user's Stop of a capture of every family, demo and emulated, set to its
// largest depth and under way: the Stop returns at once, the capture ends by
// itself, and then the status bar and the waveform view tell the same thing,
// what the store holds (never the depth asked for).
//
// A demo is held at its decoders' demo signals: the UART decoder's builder
// fills its channel over the whole depth, and a second decoder's builder
// waits at the gate (script_gate), where no stop reaches it. An emulated
// device is armed and waits for a trigger that does not come (PA2, which has
// none, streams on).

#include "window_fixture.h"

#include "dock_helpers.h"
#include "script_log_rows.h"
#include "user_actions.h"

#include "common/family_captures.h"
#include "common/script_gate.h"
#include "features/devices/devices_monitor.h"
#include "features/scripting/decoder/decoder.h"
#include "features/trs/manager.h"
#include "features/varnet/vnt_core.h"
#include "global/textformat/engineering_notation.h"
#include "highlevel/mainwindow/dock/button_start_stop.h"
#include "highlevel/mainwindow/dock/customdockwidget/decoderdockitem.h"
#include "highlevel/workspace/script_manager.h"
#include "highlevel/workspace/workspace_device.h"

#include <QFile>
#include <QScrollArea>
#include <QTabBar>
#include <QTest>

#include <string>
#include <vector>

namespace window_test {
namespace {

using family_captures::plugged;

struct stop_case
{
    const family_captures::family* family;
    bool demo;

    const char* serial() const { return demo ? family->demo_serial : family->emulator_serial; }
};

std::vector<stop_case> stop_cases()
{
    std::vector<stop_case> cases;
    for (const family_captures::family& each : family_captures::families) {
        cases.push_back({&each, true});
        cases.push_back({&each, false});
    }
    return cases;
}

ButtonStartStop* visible_start_button(MainWindow& window)
{
    for (ButtonStartStop* button : window.toolsPage().findChildren<ButtonStartStop*>()) {
        if (button->isVisibleTo(&window.toolsPage()))
            return button;
    }
    return nullptr;
}

class StopTest : public WindowTest, public ::testing::WithParamInterface<stop_case>
{
protected:
    void TearDown() override
    {
        gate.open(100);
        WindowTest::TearDown();
        if (emulated) {
            emulated.reset();
            test_wait::until([] { return !devices_monitor::instance()->is_connected(GetParam().serial()); });
        }
    }

    // The demo's decoders: the shipped UART one, and one whose demo builder
    // waits at the gate.
    void add_demo_decoders(Workspace_device& device)
    {
        ASSERT_TRUE(gate.write_held_demo_decoder(settings().userScriptFolder()));
        Script_manager& scripts = device.get_script_manager();
        ASSERT_TRUE(scripts.add_decoder(QStringLiteral("uart.js"))
                        ->get_descriptor()
                        .has_capability(script::capability::demo_builder));
        scripts.add_decoder(QStringLiteral("held.js"));
    }

    script_gate gate;
    plugged emulated;
};

TEST_P(StopTest, StopReturnsTheCaptureEndsAndTheViewAndStatusBarTellWhatIsHeld)
{
    const stop_case& c = GetParam();
    const bool demo = c.demo;
    ASSERT_TRUE(gate.valid());
    MainWindow& w = window();
    if (!demo) {
        emulated = c.family->plug(environment());
        devices_monitor::instance()->start();
        ASSERT_TRUE(test_wait::until([&] { return devices_monitor::instance()->is_connected(c.serial()); }));
    }
    auto* ws = new Workspace(QString::fromLatin1(c.serial()), nullptr);
    Workspace_device& device = *ws->get_device();
    c.family->largest(device);
    if (demo) {
        add_demo_decoders(device);
    } else {
        // A trigger the device waits for.
        device.get_trigger(0).mode = vnt::mode_t::edge_rising;
    }
    w.tabBar().onAdd(ws);
    // A start waits for the creation-time job (a firmware check) to end.
    ASSERT_TRUE(test_wait::until_serving_events([&] { return !device.has_running_job(); }));
    ButtonStartStop* button = visible_start_button(w);
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(test_wait::until_serving_events([&] { return button->isEnabled() && !button->isChecked(); }));

    QTest::mouseClick(button, Qt::LeftButton);
    // Under way, and the button shows it.
    ASSERT_TRUE(test_wait::until_serving_events([&] {
        return (demo ? gate.reached() : device.is_busy()) && button->isChecked() && button->isEnabled();
    }));

    gate.arm_watchdog();
    QTest::mouseClick(button, Qt::LeftButton);
    gate.disarm();
    EXPECT_FALSE(gate.forced()) << "the Stop waited for the capture";
    EXPECT_TRUE(device.last_run_stopped());
    if (demo) {
        ASSERT_TRUE(gate.open());
    }
    ASSERT_TRUE(test_wait::until_serving_events([&] { return !device.has_running_job(); }))
        << "the capture did not end after the Stop";

    trs::manager& store = device.get_trs_manager();
    const qint64 held = store.get_available_samples();
    const QString told =
        QStringLiteral("Captured time\n") +
        (held > 0
             ? QString::fromStdString(
                   engineering_notation(static_cast<double>(held) * store.get_sampling_period(), 2).text) +
                   QStringLiteral("s")
             : QStringLiteral("nothing kept"));
    EXPECT_TRUE(test_wait::until_serving_events([&] { return w.mainStatusBar().captureTime() == told; }))
        << w.mainStatusBar().captureTime().toStdString() << " / " << told.toStdString();
    EXPECT_TRUE(test_wait::until_serving_events([&] {
        w.waveformView().grab();
        return w.waveformView().geometry().samples == held;
    }));
    EXPECT_EQ(w.waveformView().stopped_note().isEmpty(), held > 0);
    EXPECT_TRUE(test_wait::until_serving_events([&] { return button->isEnabled() && !button->isChecked(); }));
    // The window after the Stop, in both themes.
    keep_window_pictures(w, QStringLiteral("stop_") + QString::fromLatin1(c.family->name) +
                                (demo ? QStringLiteral("Demo") : QStringLiteral("Emulator")));
    ws->set_modified(false);
}

INSTANTIATE_TEST_SUITE_P(EveryFamily, StopTest, ::testing::ValuesIn(stop_cases()),
                         [](const ::testing::TestParamInfo<stop_case>& info) {
                             return std::string(info.param.family->name) +
                                    (info.param.demo ? "Demo" : "Emulator");
                         });


// A decoder that never ends, stopped from its row in the dock after a tab
// switch: the window goes on, the script ends, the log tells of the stop
// without calling it an error or opening itself, and the same icon
// relaunches it.
TEST_F(WindowTest, ADecoderStoppedFromItsDockRowEndsAndRelaunches)
{
    MainWindow& w = window();
    QFile busy(settings().userScriptFolder() + QStringLiteral("busy.js"));
    ASSERT_TRUE(busy.open(QIODevice::WriteOnly | QIODevice::Truncate));
    busy.write("function on_decode_signals(resume) {\n"
               "    Zelvaro.console_info_msg('decoding');\n"
               "    for (var n = 0; ; n++) {}\n"
               "}\n");
    busy.close();
    auto* ws = new Workspace(kt4_demo, nullptr);
    w.tabBar().onAdd(ws);
    // Closed: an error would open it.
    ws->get_ui()->set_log_visible(false);
    const auto decoder = ws->get_device()->get_script_manager().add_decoder(QStringLiteral("busy.js"));
    ASSERT_NE(decoder, nullptr);
    decoder->start();
    const auto logged = [&](const QString& text) { return script_log_rows(w).filter(text).size(); };
    ASSERT_TRUE(test_wait::until_serving_events([&] { return logged(QStringLiteral("decoding")) == 1; }));

    // Away to another tab and back while it runs.
    auto* other = new Workspace(rm5_demo, nullptr);
    w.tabBar().onAdd(other);
    ASSERT_EQ(w.tabBar().getCurrentWorkspace(), other);
    QTabBar* tabs = w.tabBar().tabWidget()->tabBar();
    QTest::mouseClick(tabs, Qt::LeftButton, Qt::NoModifier, tabs->tabRect(0).center());
    ASSERT_EQ(w.tabBar().getCurrentWorkspace(), ws);

    DecoderDockItem* row = nullptr;
    ASSERT_TRUE(test_wait::until_serving_events([&] {
        for (DecoderDockItem* each : w.toolsPage().findChildren<DecoderDockItem*>()) {
            if (each->getId() == decoder->get_id())
                row = each;
        }
        return row != nullptr && row->isAnimating();
    }));
    Vel_widgets::Vel_toolbox* protocols = tools_section(w, QStringLiteral("Protocols"));
    ASSERT_NE(protocols, nullptr);
    if (!protocols->isChecked())
        QTest::mouseClick(protocols->header(), Qt::LeftButton);
    ASSERT_TRUE(
        test_wait::until_serving_events([&] { return row->isVisible() && sections_settled(w.toolsPage()); }));
    // Scrolled into the dock's view, as a user would.
    for (QWidget* up = row->parentWidget(); up != nullptr; up = up->parentWidget()) {
        if (auto* scroll = qobject_cast<QScrollArea*>(up))
            scroll->ensureWidgetVisible(row);
    }
    // The stop-or-relaunch icon shows while the pointer is over the row.
    const auto click_stop_zone = [&] {
        const QPoint zone(row->width() - 28, ScriptDockItem::row_height / 2);
        point_at(*row, zone);
        if (row->hoverTarget() != ScriptDockItem::zone::stop)
            return false;
        QTest::mouseClick(row, Qt::LeftButton, Qt::NoModifier, zone);
        return true;
    };
    ASSERT_TRUE(test_wait::until_serving_events(click_stop_zone));
    ASSERT_TRUE(test_wait::until_serving_events([&] {
        return !decoder->is_running() && decoder->get_status() == script::status::idle &&
               logged(QStringLiteral("stopping script")) >= 1 &&
               logged(QStringLiteral("Script stopped")) == 1;
    }));
    // The end of the run came with the stop line: no error came with it.
    EXPECT_EQ(script_log_rows(w, SRC_CRITICAL_MSG), QStringList());
    EXPECT_FALSE(ws->get_ui()->is_log_visible());
    ASSERT_TRUE(test_wait::until_serving_events(click_stop_zone));
    ASSERT_TRUE(test_wait::until_serving_events([&] { return logged(QStringLiteral("decoding")) == 2; }));
    ws->set_modified(false);
    other->set_modified(false);
}

} // namespace
} // namespace window_test

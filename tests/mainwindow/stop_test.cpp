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

#include "common/script_gate.h"
#include "common/vt7g_carried_firmware.h"
#include "features/devices/devices_monitor.h"
#include "features/scripting/decoder/decoder.h"
#include "features/trs/manager.h"
#include "features/varnet/vnt_core.h"
#include "global/textformat/engineering_notation.h"
#include "highlevel/mainwindow/dock/button_start_stop.h"
#include "highlevel/workspace/script_manager.h"
#include "highlevel/workspace/workspace_device.h"
#include "hw/drivers/driver-pa2/pa2_config.h"
#include "hw/drivers/driver-rmxg/vt7g_config.h"
#include "hw/kt/kt_config.h"
#include "hw/pe6/config.h"
#include "hw/rm3/rm3_config.h"
#include "hw/rm5/config.h"
#include "hw/simulated/d2xx_sim_device.h"
#include "hw/simulated/known_signal.h"
#include "hw/simulated/kt/kt_device.h"
#include "hw/simulated/pa2/pa2_device.h"
#include "hw/simulated/pe6/pe6_device.h"
#include "hw/simulated/pe6/serial_sim_backend.h"
#include "hw/simulated/rm3/rm3_device.h"
#include "hw/simulated/rm5/rm5_device.h"

#include <QFile>
#include <QTest>

#include <functional>
#include <memory>
#include <string>

namespace window_test {
namespace {

constexpr std::uint64_t tera = 1000000000000ULL;

// An emulated device plugged for the object's lifetime.
using plugged = std::shared_ptr<void>;

template <typename Device>
plugged plug(std::shared_ptr<Device> board)
{
    board->plug_into(environment());
    return plugged(nullptr, [board](void*) { board->pull_out_of(environment()); });
}

struct stop_case
{
    const char* name;
    const char* serial;
    // The largest depth of the family's configuration.
    void (*largest)(Workspace_device&);
    // Plugs the emulated device; none for a demo.
    std::function<plugged()> emulator;
};

void kt_largest(Workspace_device& d)
{
    kt::config c = d.get_kt_config();
    const kt::config memory(d.get_model());
    c.cap_depth = memory.cap_depth;
    c.post_trig_depth = memory.post_trig_depth;
    d.set_kt_config(c);
}

void rm3_largest(Workspace_device& d)
{
    rm3::config c = d.get_rm3x_config();
    c.samples = 2 * tera;
    c.post_trig_samples = c.samples / 10 * 9;
    d.set_rm3x_config(c);
}

void vt7g_largest(Workspace_device& d)
{
    vt7g::config c = d.get_vt7g_config();
    c.total_samples = tera;
    c.post_trig_samples = tera / 10 * 9;
    d.set_vt7g_config(c);
}

void pa2_largest(Workspace_device& d)
{
    pa2::config c = d.get_pa2_config();
    c.total_samples = tera;
    c.post_trigger_samples = tera / 10 * 9;
    d.set_pa2_config(c);
}

void rm5_largest(Workspace_device& d)
{
    rm5::config_t c = d.get_rm5x_config();
    c.samples = tera;
    c.post_trig_samples = tera / 10 * 9;
    d.set_rm5x_config(c);
}

void pe6_largest(Workspace_device& d)
{
    pe6::config_t c = d.get_pe6_config();
    c.samples = 10000000000LL;
    c.post_trig_samples = 9000000000LL;
    d.set_pe6_config(c);
}

const sim::known_signal signal_of_9 = sim::known_signal::pattern(9, 40000, 2000, 5);

const stop_case stop_cases[] = {
    {"KtDemo", "6403124-DEMO", kt_largest, {}},
    {"Rm3Demo", "6404610-DEMO", rm3_largest, {}},
    {"Vt7gDemo", "6405733-DEMO", vt7g_largest, {}},
    {"Pa2Demo", "6401317-DEMO", pa2_largest, {}},
    {"Rm5Demo", "6404620-DEMO", rm5_largest, {}},
    {"Pe6Demo", "6403125-DEMO", pe6_largest, {}},
    {"KtEmulator", "6403123A0081", kt_largest,
     [] {
         auto board = std::make_shared<sim::kt_device>("6403123A0081");
         board->hold_trigger(true);
         return plug(board);
     }},
    {"Rm3Emulator", "6404610A0081", rm3_largest,
     [] {
         auto board = std::make_shared<sim::rm3_device>("6404610A0081", sim::rm3_device::revision::b);
         board->play(signal_of_9);
         board->hold_trigger(true);
         return plug(board);
     }},
    {"Vt7gEmulator", "6405731-0081", vt7g_largest,
     [] {
         auto board = std::make_shared<sim::vt7g_device>("6405731-0081");
         vt7g_install_carried_firmware(*board);
         board->set_capture_signal(sim::known_signal::pattern(18, 12000, 1000, 3));
         board->set_trigger_on_arm(false);
         return plug(board);
     }},
    {"Pa2Emulator", "6401317A0081", pa2_largest,
     [] {
         auto board = std::make_shared<sim::pa2_device>("6401317A0081");
         board->set_signal(sim::known_signal::pattern(4, 40000, 2000, 9));
         return plug(board);
     }},
    {"Rm5Emulator", "6404620A0081", rm5_largest,
     [] {
         auto board = std::make_shared<sim::rm5_device>("6404620A0081");
         board->set_version(6); // as the image of the resources: no update
         board->load_signal(signal_of_9);
         board->set_trigger_hold(true);
         return plug(board);
     }},
    {"Pe6Emulator", "6403125A0081", pe6_largest,
     [] {
         auto board = std::make_shared<sim::pe6_device>("6403125A0081");
         board->set_version(2); // as the image of the resources: no update
         board->load_signal(sim::known_signal::pattern(4, 40000, 2000, 7));
         board->set_trigger_hold(true);
         auto ports = std::make_shared<sim::serial_environment>();
         ports->serial().plug(board);
         // Its USB bridge is what the devices monitor lists.
         environment().d2xx().plug(std::make_shared<sim::d2xx_device>("6403125A0081", "PE6"));
         return plugged(nullptr, [ports](void*) {
             environment().d2xx().unplug("6403125A0081");
             ports->serial().unplug("6403125A0081");
         });
     }},
};

ButtonStartStop* visible_start_button(MainWindow& window)
{
    for (ButtonStartStop* button : window.toolsPage().findChildren<ButtonStartStop*>()) {
        if (button->isVisibleTo(&window.toolsPage()))
            return button;
    }
    return nullptr;
}

// The window after the Stop in both themes, when pictures are asked for.
void keep_pictures(MainWindow& w, const QString& name)
{
    const QByteArray out = qgetenv("ZELVARO_RENDER_DIR");
    if (out.isEmpty())
        return;
    Vel_widgets::Vel_color* colours = Vel_widgets::Vel_color::instance();
    const int first = colours->getTheme();
    for (const int theme : {first, 1 - first}) {
        colours->setTheme(theme);
        QCoreApplication::processEvents();
        const QString suffix =
            theme == Vel_widgets::Vel_color::light_theme ? QStringLiteral("light") : QStringLiteral("dark");
        w.grab().save(QString::fromLocal8Bit(out) + QStringLiteral("/stop_%1_%2.png").arg(name, suffix));
    }
    colours->setTheme(first);
}

class StopTest : public WindowTest, public ::testing::WithParamInterface<stop_case>
{
protected:
    void TearDown() override
    {
        gate.open(100);
        WindowTest::TearDown();
        ASSERT_TRUE(
            test_wait::until_serving_events([this] { return window().tabBar().closingCount() == 0; }));
        if (emulated) {
            emulated.reset();
            test_wait::until(
                [this] { return !devices_monitor::instance()->is_connected(GetParam().serial); });
        }
    }

    // The demo's decoders: the shipped UART one, and one whose demo builder
    // waits at the gate.
    void add_demo_decoders(Workspace_device& device)
    {
        QFile held(settings().userScriptFolder() + QStringLiteral("held.js"));
        ASSERT_TRUE(held.open(QIODevice::WriteOnly | QIODevice::Truncate));
        held.write((QStringLiteral("function on_build_demo_signals() {") + gate.script_statements() +
                    QStringLiteral("}\nfunction on_decode_signals(resume) {}\n"))
                       .toUtf8());
        held.close();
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
    const bool demo = !c.emulator;
    ASSERT_TRUE(gate.valid());
    MainWindow& w = window();
    if (!demo) {
        emulated = c.emulator();
        devices_monitor::instance()->start();
        ASSERT_TRUE(test_wait::until([&] { return devices_monitor::instance()->is_connected(c.serial); }));
    }
    auto* ws = new Workspace(QString::fromLatin1(c.serial), nullptr);
    Workspace_device& device = *ws->get_device();
    c.largest(device);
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
    keep_pictures(w, QString::fromLatin1(c.name));
    ws->set_modified(false);
}

INSTANTIATE_TEST_SUITE_P(EveryFamily, StopTest, ::testing::ValuesIn(stop_cases),
                         [](const ::testing::TestParamInfo<stop_case>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
} // namespace window_test

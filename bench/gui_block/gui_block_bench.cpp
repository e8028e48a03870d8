// The longest time the GUI thread goes without serving its event loop while
// something that runs in the background is stopped or closed: a running
// decoder, a decoder that makes analog channels, a workspace with ten running
// decoders, the whole window with three capturing workspaces, and the Stop of
// each family's demo capture at its largest depth half a second after its
// start; and a duplicate, through the dock's button, of a workspace whose
// stores hold far more than the copy's pipe while the view paints the
// source. The time reported is that longest block (goal: none over 50 ms);
// "done_ms" is the time until what was stopped or closed had ended (for the
// demo captures, goal: within 200 ms of the Stop). "busiest_turn_cpu_ms" is
// the GUI thread's own processor time in its busiest turn: the part of a block
// that is its own work, whatever else the machine runs.

#include "common/family_captures.h"
#include "common/no_secrets.h"
#include "features/devices/devices_monitor.h"
#include "features/scripting/decoder/builtin_scripts.h"
#include "features/scripting/decoder/decoder.h"
#include "features/varnet/vnt_core.h"
#include "global/app_settings.h"
#include "highlevel/mainwindow/dock/customdockwidget/decoderdocklistwidget.h"
#include "highlevel/mainwindow/dock/dock_page_tools.h"
#include "highlevel/mainwindow/mainwindow.h"
#include "highlevel/mainwindow/tabbar/workspace_tabbar.h"
#include "highlevel/workspace/script_manager.h"
#include "highlevel/workspace/workspace.h"
#include "highlevel/workspace/workspace_device.h"
#include "hw/drivers/driver-pa2/pa2_config.h"
#include "hw/drivers/driver-rmxg/vt7g_config.h"
#include "hw/kt/kt_config.h"
#include "hw/pe6/config.h"
#include "hw/rm3/rm3_config.h"
#include "hw/rm5/config.h"
#include "hw/simulated/sim_environment.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr int decoders_in_closed_workspace = 10;
constexpr int capturing_workspaces = 3;
// Nothing measured here may take longer; a case that does reports the limit.
constexpr qint64 serve_limit_ms = 180000;

const char busy_script[] = R"(/*
<NAME> Busy </NAME>
*/
function on_decode_signals(resume)
{
    var n = 0;
    for (;;) {
        n += Zelvaro.get_available_samples() > 0 ? 1 : 2;
    }
}
)";

const char analog_script[] = R"(/*
<NAME> Analog </NAME>
*/
function on_decode_signals(resume)
{
    // Each round makes its channel again and plots into it.
    for (var round = 0; ; round++) {
        Zelvaro.vac_create_channel(0, "V", "#ff0000", "analog " + round);
        for (var i = 0; i < 2000; i++)
            Zelvaro.vac_append_sample(0, round * 2000 + i, Math.sin(i / 100));
        Zelvaro.vac_remove_channel(0);
    }
}
)";

void quiet_messages(QtMsgType, const QMessageLogContext&, const QString&) {}

// The window without the question about unsaved workspaces.
class quiet_window : public MainWindow
{
protected:
    bool askCloseWithUnsaved() override { return true; }
};

sim::environment& simulated_libraries()
{
    static sim::environment libraries;
    return libraries;
}

// The application, the simulated libraries and a settings store of its own
// whose script library holds the shipped scripts and the two above.
struct environment
{
    environment()
    {
        qInstallMessageHandler(quiet_messages);
        settings = std::make_unique<AppSettings>(data.path(), std::make_shared<NoSecrets>());
        ZelvaroSet general = settings->getZelvaroSet();
        general.enable_update_app = false;
        general.enable_update_dec = false;
        general.enable_demo_workspace = false;
        settings->setZelvaroSet(general);
        settings->setDarkThemeAlreadyShown(true);
        AppSettings::setGlobal(settings.get());
        QDir().mkpath(settings->userScriptFolder());
        script::register_builtin_scripts();
        settings->loadRessourceDec(false, false);
        write_script(QStringLiteral("busy.js"), busy_script);
        write_script(QStringLiteral("analog.js"), analog_script);
    }

    void write_script(const QString& name, const char* text) const
    {
        QFile file(settings->userScriptFolder() + name);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(text);
    }

    sim::environment& libraries() { return simulated_libraries(); }

    QTemporaryDir data;
    std::unique_ptr<AppSettings> settings;
};

environment& setup()
{
    static int argc = 1;
    static char name[] = "bench_gui_block";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    simulated_libraries();
    static QApplication app(argc, argv);
    static environment* env = [] {
        QApplication::setQuitOnLastWindowClosed(false);
        return new environment;
    }();
    return *env;
}

// What one measured stop or close gave.
struct served
{
    double longest_block_ms = 0.0;
    // The GUI thread's own processor time in its busiest turn: on a loaded
    // machine a turn also holds the time the thread waited for a processor.
    double busiest_turn_cpu_ms = 0.0;
    double done_ms = 0.0;
};

qint64 gui_thread_cpu_ns()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<qint64>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// The turns of the GUI thread's event loop, each measured from one beat of a
// zero-interval timer to the next: what the loop did between two beats held
// the thread for that long.
class turn_meter
{
public:
    turn_meter() { clock.start(); }

    // The first turn begins now.
    void begin()
    {
        last_ns = clock.nsecsElapsed();
        last_cpu_ns = gui_thread_cpu_ns();
    }
    // A beat: the turn that began at the last one ended. Answers the time
    // since the meter was made.
    qint64 beat()
    {
        const qint64 now = clock.nsecsElapsed();
        const qint64 cpu = gui_thread_cpu_ns();
        longest_ns = std::max(longest_ns, now - last_ns);
        busiest_cpu_ns = std::max(busiest_cpu_ns, cpu - last_cpu_ns);
        last_ns = now;
        last_cpu_ns = cpu;
        return now;
    }
    qint64 elapsed_ns() const { return clock.nsecsElapsed(); }
    served result(qint64 done_ns) const
    {
        return {static_cast<double>(longest_ns) / 1e6, static_cast<double>(busiest_cpu_ns) / 1e6,
                static_cast<double>(done_ns) / 1e6};
    }

private:
    QElapsedTimer clock;
    qint64 last_ns = 0;
    qint64 last_cpu_ns = 0;
    qint64 longest_ns = 0;
    qint64 busiest_cpu_ns = 0;
};

// Runs `action` on the GUI thread inside its event loop, then serves events
// until `done` holds; answers the longest turn of the loop (the action's
// own included) and the time from the action to `done`.
served serve(const std::function<void()>& action, const std::function<bool()>& done)
{
    turn_meter turns;
    turns.begin();
    QEventLoop loop;
    qint64 done_ns = -1;
    QTimer beat;
    beat.setInterval(0);
    QObject::connect(&beat, &QTimer::timeout, &loop, [&] {
        const qint64 now = turns.beat();
        if (done_ns < 0 && done())
            done_ns = now;
        if (done_ns >= 0 || now > serve_limit_ms * 1000000)
            loop.quit();
    });
    QTimer::singleShot(0, &loop, [&] {
        turns.begin();
        action();
    });
    beat.start();
    loop.exec();
    if (done_ns < 0)
        done_ns = turns.elapsed_ns();
    return turns.result(done_ns);
}

// Serves events for a while, to let what was started get going.
void serve_for(int ms)
{
    QElapsedTimer clock;
    clock.start();
    serve([] {}, [&] { return clock.elapsed() >= ms; });
}

void serve_until(const std::function<bool()>& condition)
{
    serve([] {}, condition);
}

void report(benchmark::State& state, const std::vector<served>& runs)
{
    double longest = 0.0;
    double busiest_cpu = 0.0;
    double done = 0.0;
    for (const served& run : runs) {
        longest = std::max(longest, run.longest_block_ms);
        busiest_cpu = std::max(busiest_cpu, run.busiest_turn_cpu_ms);
        done = std::max(done, run.done_ms);
    }
    state.counters["longest_block_ms"] = longest;
    state.counters["busiest_turn_cpu_ms"] = busiest_cpu;
    state.counters["done_ms"] = done;
}

std::shared_ptr<script::decoder> start_decoder(Workspace& workspace, const QString& script)
{
    auto decoder = workspace.get_device()->get_script_manager().add_decoder(script);
    decoder->start();
    return decoder;
}

bool decoder_idle(const script::decoder& decoder)
{
    return !decoder.is_running() && decoder.get_status() == script::status::idle;
}

// The decoder's Stop in the dock of the window showing its workspace.
void stop_decoder_case(benchmark::State& state, const QString& script)
{
    setup();
    std::vector<served> runs;
    for (auto _ : state) {
        quiet_window window;
        window.show();
        auto* workspace = new Workspace(QStringLiteral("6403124-DEMO"), nullptr);
        window.tabBar().onAdd(workspace);
        auto decoder = start_decoder(*workspace, script);
        serve_until([&] { return decoder->is_running(); });
        serve_for(300);
        auto* list = window.findChild<DecoderDockListWidget*>();
        const served run =
            serve([&] { QMetaObject::invokeMethod(list, "onStop", Q_ARG(qulonglong, decoder->get_id())); },
                  [&] { return decoder_idle(*decoder); });
        state.SetIterationTime(run.longest_block_ms / 1000.0);
        runs.push_back(run);
        decoder.reset();
        workspace->set_modified(false);
        window.tabBar().closeTabWithoutQuestion(0);
        serve_until([&] { return window.tabBar().workspaces().isEmpty(); });
    }
    report(state, runs);
}

void BM_StopRunningDecoder(benchmark::State& state)
{
    stop_decoder_case(state, QStringLiteral("busy.js"));
}

void BM_StopDecoderMakingAnalogChannels(benchmark::State& state)
{
    stop_decoder_case(state, QStringLiteral("analog.js"));
}

// Argument 1: another tab stays open; 0: the closed tab is the last one,
// and the window shows its welcome page instead.
void BM_CloseWorkspaceWithTenRunningDecoders(benchmark::State& state)
{
    setup();
    std::vector<served> runs;
    for (auto _ : state) {
        quiet_window window;
        window.show();
        if (state.range(0) != 0) {
            auto* other = new Workspace(QStringLiteral("6403122-DEMO"), nullptr);
            window.tabBar().onAdd(other);
            other->set_modified(false);
        }
        auto* workspace = new Workspace(QStringLiteral("6403124-DEMO"), nullptr);
        window.tabBar().onAdd(workspace);
        std::vector<std::weak_ptr<script::decoder>> decoders;
        for (int i = 0; i < decoders_in_closed_workspace; ++i)
            decoders.push_back(start_decoder(*workspace, QStringLiteral("busy.js")));
        serve_until([&] {
            return std::all_of(decoders.begin(), decoders.end(),
                               [](const auto& d) { return d.lock() && d.lock()->is_running(); });
        });
        serve_for(300);
        workspace->set_modified(false);
        QPointer<Workspace> watched(workspace);
        const served run =
            serve([&] { window.tabBar().closeTabWithoutQuestion(window.tabBar().tabCount() - 1); },
                  [&] { return watched.isNull(); });
        state.SetIterationTime(run.longest_block_ms / 1000.0);
        runs.push_back(run);
    }
    report(state, runs);
}

// A demo capture that runs long: the RM3 at its largest depth with the UART
// decoder, whose demo signal builder fills its channel.
Workspace* capturing_rm3(MainWindow& window)
{
    auto* workspace = new Workspace(QStringLiteral("6404610-DEMO"), nullptr);
    window.tabBar().onAdd(workspace);
    Workspace_device* device = workspace->get_device();
    rm3::config config = device->get_rm3x_config();
    config.samples = 2000000000000ULL;
    config.post_trig_samples = 1800000000000ULL;
    device->set_rm3x_config(config);
    device->get_script_manager().add_decoder(QStringLiteral("uart.js"));
    workspace->start();
    return workspace;
}

// The application's own event loop from the window's close until it ends
// (the last window closed), then the window's destruction, as at a quit.
served quit_application(QWidget& window)
{
    turn_meter turns;
    turns.begin();
    QTimer beat;
    beat.setInterval(0);
    QObject::connect(&beat, &QTimer::timeout, qApp, [&] { turns.beat(); });
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, qApp, [] { QCoreApplication::exit(-1); });
    QTimer::singleShot(0, qApp, [&] {
        turns.begin();
        window.close();
    });
    beat.start();
    limit.start(static_cast<int>(serve_limit_ms));
    QApplication::setQuitOnLastWindowClosed(true);
    QApplication::exec();
    QApplication::setQuitOnLastWindowClosed(false);
    beat.stop();
    return turns.result(turns.elapsed_ns());
}

void BM_QuitWithThreeCapturingWorkspaces(benchmark::State& state)
{
    setup();
    std::vector<served> runs;
    for (auto _ : state) {
        auto* window = new quiet_window;
        window->show();
        std::vector<Workspace*> workspaces;
        for (int i = 0; i < capturing_workspaces; ++i)
            workspaces.push_back(capturing_rm3(*window));
        serve_for(500);
        for (Workspace* workspace : workspaces)
            workspace->set_modified(false);
        served run = quit_application(*window);
        // What the application does once its event loop has ended.
        QElapsedTimer destruction;
        destruction.start();
        const qint64 cpu_before_ns = gui_thread_cpu_ns();
        delete window;
        const double destroyed_ms = static_cast<double>(destruction.nsecsElapsed()) / 1e6;
        const double destroyed_cpu_ms = static_cast<double>(gui_thread_cpu_ns() - cpu_before_ns) / 1e6;
        state.counters["event_loop_block_ms"] = run.longest_block_ms;
        state.counters["destruction_ms"] = destroyed_ms;
        run.longest_block_ms = std::max(run.longest_block_ms, destroyed_ms);
        run.busiest_turn_cpu_ms = std::max(run.busiest_turn_cpu_ms, destroyed_cpu_ms);
        run.done_ms += destroyed_ms;
        state.SetIterationTime(run.longest_block_ms / 1000.0);
        runs.push_back(run);
    }
    report(state, runs);
}

// Each family's demo at its largest depth, with the UART decoder, stopped
// half a second after its start.
void BM_StopDemoCaptureAtLargestDepth(benchmark::State& state)
{
    setup();
    const family_captures::family& family = family_captures::families[state.range(0)];
    std::vector<served> runs;
    bool capturing_at_stop = true;
    for (auto _ : state) {
        auto workspace = std::make_unique<Workspace>(QString::fromLatin1(family.demo_serial), nullptr);
        Workspace_device* device = workspace->get_device();
        family.largest(*device);
        device->get_script_manager().add_decoder(QStringLiteral("uart.js"));
        workspace->start();
        serve_for(500);
        // A depth the demo makes within half a second has nothing left to stop.
        capturing_at_stop = capturing_at_stop && device->get_dev_state() != Workspace_device::offline;
        const served run = serve([&] { workspace->abort(); },
                                 [&] {
                                     return device->get_hw_status().get().state == 1 &&
                                            device->get_dev_state() == Workspace_device::offline;
                                 });
        state.SetIterationTime(run.longest_block_ms / 1000.0);
        runs.push_back(run);
        workspace.reset();
    }
    state.SetLabel(family.demo_serial);
    state.counters["capturing_at_stop"] = capturing_at_stop ? 1 : 0;
    report(state, runs);
}

// Each family's emulated device at its largest depth, armed and waiting for
// its trigger (the PA2 streaming), stopped half a second after the start.
void BM_StopEmulatedCaptureAtLargestDepth(benchmark::State& state)
{
    environment& env = setup();
    const family_captures::family& family = family_captures::families[state.range(0)];
    std::vector<served> runs;
    bool capturing_at_stop = true;
    for (auto _ : state) {
        const family_captures::plugged device_plugged = family.plug(env.libraries());
        devices_monitor::instance()->start();
        serve_until([&] { return devices_monitor::instance()->is_connected(family.emulator_serial); });
        auto workspace = std::make_unique<Workspace>(QString::fromLatin1(family.emulator_serial), nullptr);
        Workspace_device* device = workspace->get_device();
        family.largest(*device);
        device->get_trigger(0).mode = vnt::mode_t::edge_rising;
        // The creation-time job (a firmware check) ends first.
        serve_until([&] { return device->get_dev_state() == Workspace_device::ready; });
        serve_for(300);
        workspace->start();
        serve_for(500);
        capturing_at_stop = capturing_at_stop && device->is_busy();
        const served run = serve([&] { workspace->abort(); },
                                 [&] {
                                     return device->get_hw_status().get().state == 1 &&
                                            device->get_dev_state() == Workspace_device::ready;
                                 });
        state.SetIterationTime(run.longest_block_ms / 1000.0);
        runs.push_back(run);
        workspace.reset();
    }
    state.SetLabel(family.emulator_serial);
    state.counters["capturing_at_stop"] = capturing_at_stop ? 1 : 0;
    report(state, runs);
}

// Fills every channel with transitions until the stores hold `bytes`.
void fill_stores(Workspace& workspace, std::uint64_t bytes)
{
    trs::manager& transitions = workspace.get_device()->get_trs_manager();
    const std::uint64_t channels = transitions.channels_count();
    std::vector<trs::transition> batch(1 << 16);
    for (std::uint64_t channel = 0; channel < channels; ++channel) {
        trs::store& store = *transitions.get_channel_store(channel).transitions;
        std::uint64_t sample = 0;
        std::uint8_t level = 0;
        while (store.size_bytes() < bytes / channels) {
            for (trs::transition& each : batch) {
                sample += 50 + sample % 13;
                level ^= 1;
                each = {sample, level};
            }
            store.add_batch(batch.data(), batch.size());
        }
    }
}

// Argument: the bytes the source's stores hold, in MiB (the pipe holds 4).
void BM_DuplicateLargeWorkspaceWhileTheViewPaints(benchmark::State& state)
{
    setup();
    std::vector<served> runs;
    bool copied = true;
    for (auto _ : state) {
        quiet_window window;
        window.show();
        auto* workspace = new Workspace(QStringLiteral("6403124-DEMO"), nullptr);
        window.tabBar().onAdd(workspace);
        fill_stores(*workspace, static_cast<std::uint64_t>(state.range(0)) << 20);
        serve_for(300);
        // The view repaints the source all along, as it does behind the spinner.
        QTimer painting;
        painting.setInterval(0);
        QObject::connect(&painting, &QTimer::timeout, &window, [&] { window.waveformView().repaint(); });
        painting.start();
        const served run =
            serve([&] { window.toolsPage().duplicateButton()->click(); },
                  [&] { return !window.tabBar().isFileBusy() && window.tabBar().tabCount() == 2; });
        painting.stop();
        copied = copied && window.tabBar().tabCount() == 2;
        state.SetIterationTime(run.longest_block_ms / 1000.0);
        runs.push_back(run);
        for (Workspace* each : window.tabBar().workspaces())
            each->set_modified(false);
        while (window.tabBar().tabCount() > 0)
            window.tabBar().closeTabWithoutQuestion(0);
        serve_until([&] { return window.tabBar().closingCount() == 0; });
    }
    state.counters["copied"] = copied ? 1 : 0;
    report(state, runs);
}

BENCHMARK(BM_StopRunningDecoder)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_StopDecoderMakingAnalogChannels)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_CloseWorkspaceWithTenRunningDecoders)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);
BENCHMARK(BM_QuitWithThreeCapturingWorkspaces)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_StopDemoCaptureAtLargestDepth)
    ->DenseRange(0, 5)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);
BENCHMARK(BM_StopEmulatedCaptureAtLargestDepth)
    ->DenseRange(0, 5)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

BENCHMARK(BM_DuplicateLargeWorkspaceWhileTheViewPaints)
    ->Arg(16)
    ->Arg(64)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);

} // namespace

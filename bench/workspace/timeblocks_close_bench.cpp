// Closing a workspace whose time blocks compute: 20,000 blocks, each with
// every measure a block holds, over a channel of 200,000 edges, closed while
// their computations are queued and running. How long the closing thread
// (the GUI thread, in the application) is held: the tab bar's way (a
// workspace that is not quiet ends in the background) and a destruction on
// the closing thread itself, which cancels every computation and waits only
// for those already running.

#include "features/annotations/manager.h"
#include "features/trs/manager.h"
#include "highlevel/workspace/workspace.h"
#include "highlevel/workspace/workspace_device.h"
#include "workspace_bench_process.h"

#include <QCoreApplication>
#include <QPointer>

#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>

namespace {

const QString kt4_serial = QStringLiteral("6403124A0001");
constexpr std::int64_t edges = 200000;
constexpr std::int64_t blocks = 20000;

// A workspace whose blocks have all been asked to compute.
Workspace* computing_workspace()
{
    auto* ws = new Workspace(kt4_serial, nullptr);
    trs::manager& store = ws->get_device()->get_trs_manager();
    store.reset(store.get_sampling_period(), trs::manager::all_channels);
    trs::store& first = *store.get_channel_store(0).transitions;
    for (std::int64_t i = 0; i <= edges; ++i)
        first.add(static_cast<std::uint64_t>(i * 10), static_cast<int>(i & 1));
    for (std::uint64_t c = 0; c < store.channels_count(); ++c)
        store.get_channel_store(c).transitions->set_end(static_cast<std::uint64_t>(edges * 10 + 10), 0);

    annotations::manager& notes = ws->get_device()->get_annotations();
    annotations::markers& markers = notes.get_markers();
    const qint64 start = markers.add_marker(annotations::marker_ordinary);
    const qint64 end = markers.add_marker(annotations::marker_ordinary);
    markers.move_marker(end, edges * 10, annotations::markers::no_channel, 1.0, false, false, -1, -1);
    std::vector<std::pair<std::uint32_t, std::uint8_t>> every_measure;
    for (std::uint32_t kind = 0; kind < annotations::measure_kinds_count; ++kind)
        every_measure.emplace_back(kind, 0);
    annotations::tb_manager& list = notes.get_timeblocks();
    for (std::int64_t i = 0; i < blocks; ++i)
        list.get_timeblock(list.add_timeblock(start, end, 0))->add_measures(every_measure);
    // Every worker has started a computation.
    while (list.queued_computations() + list.computation_threads() > static_cast<std::size_t>(blocks))
        std::this_thread::yield();
    return ws;
}

void wait_destroyed(const QPointer<Workspace>& ws)
{
    while (!ws.isNull()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::yield();
    }
}

std::size_t queued(Workspace* ws)
{
    return ws->get_device()->get_annotations().get_timeblocks().queued_computations();
}

// As the tab bar closes a workspace.
void BM_CloseComputingWorkspace(benchmark::State& state)
{
    workspace_bench_application("bench_timeblocks_close", true);
    double held_ms = 0.0;
    std::int64_t closes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QPointer<Workspace> ws = computing_workspace();
        state.counters["queued_at_close"] = static_cast<double>(queued(ws));
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        if (ws->is_quiet())
            delete ws.data();
        else
            ws->close_later();
        held_ms +=
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        state.PauseTiming();
        wait_destroyed(ws);
        state.ResumeTiming();
        ++closes;
    }
    state.counters["held_ms"] = held_ms / static_cast<double>(closes);
}

// Destroyed on the closing thread without going through the background.
void BM_DestroyComputingWorkspace(benchmark::State& state)
{
    workspace_bench_application("bench_timeblocks_close", true);
    double held_ms = 0.0;
    std::int64_t closes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Workspace* ws = computing_workspace();
        state.counters["queued_at_close"] = static_cast<double>(queued(ws));
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        delete ws;
        held_ms +=
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        ++closes;
    }
    state.counters["held_ms"] = held_ms / static_cast<double>(closes);
}

} // namespace

BENCHMARK(BM_CloseComputingWorkspace)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_DestroyComputingWorkspace)->Unit(benchmark::kMillisecond)->Iterations(5);

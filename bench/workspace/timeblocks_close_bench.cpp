// Closing a workspace whose time blocks compute: 20,000 blocks, each with
// every measure a block holds, over a channel of 200,000 edges, closed while
// their computations are queued and running. How long the closing thread
// (the GUI thread, in the application) is held: the tab bar's way (a
// workspace that is not quiet ends in the background) and a destruction on
// the closing thread itself, which cancels every computation and waits only
// for those already running.

#include "common/computing_blocks.h"
#include "features/annotations/manager.h"
#include "highlevel/workspace/workspace.h"
#include "highlevel/workspace/workspace_device.h"
#include "workspace_bench_process.h"

#include <QCoreApplication>
#include <QPointer>

#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <thread>

namespace {

const QString kt4_serial = QStringLiteral("6403124A0001");
constexpr std::int64_t edges = 200000;
constexpr std::size_t blocks = 20000;

// A workspace whose blocks have all been asked to compute.
Workspace* computing_workspace()
{
    auto* ws = new Workspace(kt4_serial, nullptr);
    fill_computing_blocks(*ws->get_device(), edges, blocks);
    annotations::tb_manager& list = ws->get_device()->get_annotations().get_timeblocks();
    // Every worker has started a computation.
    while (list.queued_computations() + list.computation_threads() > blocks)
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

// How long `close` holds its thread, on a workspace whose blocks compute;
// the workspace is gone before the next one is made.
void measure_close(benchmark::State& state, const std::function<void(Workspace*)>& close)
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
        close(ws.data());
        held_ms +=
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        state.PauseTiming();
        wait_destroyed(ws);
        state.ResumeTiming();
        ++closes;
    }
    state.counters["held_ms"] = held_ms / static_cast<double>(closes);
}

// As the tab bar closes a workspace.
void BM_CloseComputingWorkspace(benchmark::State& state)
{
    measure_close(state, [](Workspace* ws) {
        if (ws->is_quiet())
            delete ws;
        else
            ws->close_later();
    });
}

// Destroyed on the closing thread without going through the background.
void BM_DestroyComputingWorkspace(benchmark::State& state)
{
    measure_close(state, [](Workspace* ws) { delete ws; });
}

} // namespace

BENCHMARK(BM_CloseComputingWorkspace)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_DestroyComputingWorkspace)->Unit(benchmark::kMillisecond)->Iterations(5);

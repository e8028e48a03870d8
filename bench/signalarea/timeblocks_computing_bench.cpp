// The GUI thread while time blocks compute: 20,000 blocks, each with every
// measure a block holds, over a channel of 200,000 edges, shown by a waveform
// view (1130 x 700 pixels, offscreen, the whole capture in view). From the
// moment every computation is queued until the last has ended, the GUI
// thread only serves its events: the figures that come in, the paints they
// ask for, and a check every 200 ms of whether the computations have ended.
//
// Reports the GUI thread's CPU time (thread CPU clock) over the computation
// (gui_cpu_ms), as a share of the computation's wall time (gui_cpu_percent,
// goal: at most 5 %), the view's paints (paints), the figures' notices the
// view received (notices) and the wall time (the benchmark's time).

#include "bench/common/painted_workspace.h"
#include "common/computing_blocks.h"
#include "common/event_counter.h"
#include "features/annotations/manager.h"
#include "highlevel/mainwindow/signalarea/workspace_painter.h"
#include "highlevel/workspace/workspace.h"
#include "highlevel/workspace/workspace_device.h"

#include <QEventLoop>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>

namespace {

constexpr std::int64_t edges = 200000;
constexpr std::size_t blocks = 20000;

double thread_cpu_ms()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

void BM_GuiThreadWhileBlocksCompute(benchmark::State& state)
{
    for (auto _ : state) {
        painted_workspace bench;
        bench.new_view();
        const auto samples = static_cast<double>(edges * 10 + 10);
        bench.show(painted_workspace::trace_width / samples, 0);
        event_counter paints(*bench.view, QEvent::Paint);
        Workspace_device& device = *bench.workspace->get_device();
        int notices = 0;
        QObject::connect(&device, &Workspace_device::annotationChanged, [&notices] { ++notices; });

        fill_computing_blocks(device, edges, blocks);
        const annotations::tb_manager& list = device.get_annotations().get_timeblocks();
        const auto wall_start = std::chrono::steady_clock::now();
        const double cpu_start = thread_cpu_ms();
        paints.count = 0;
        notices = 0;
        QEventLoop loop;
        QTimer check;
        QObject::connect(&check, &QTimer::timeout, [&] {
            if (!list.computing())
                loop.quit();
        });
        check.start(200);
        loop.exec();
        const double cpu_ms = thread_cpu_ms() - cpu_start;
        const double wall_s =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_start).count();
        state.SetIterationTime(wall_s);
        state.counters["gui_cpu_ms"] = cpu_ms;
        state.counters["gui_cpu_percent"] = cpu_ms / (wall_s * 10.0);
        state.counters["paints"] = paints.count;
        state.counters["notices"] = notices;
    }
}

} // namespace

BENCHMARK(BM_GuiThreadWhileBlocksCompute)->Unit(benchmark::kSecond)->Iterations(1)->UseManualTime();

// A VT7H demo capture at its default depth (54 channels, 20,000,000 samples),
// from the start to the capture's last report: time, replayed transitions per
// second and the process's peak memory.

#include "features/trs/iterator.h"
#include "features/trs/manager.h"
#include "highlevel/workspace/workspace.h"
#include "highlevel/workspace/workspace_device.h"
#include "hw/simulated/sim_environment.h"
#include "workspace_bench_process.h"

#include <QApplication>
#include <QFile>
#include <QObject>

#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

std::uint64_t transitions_in(const trs::manager& store)
{
    std::uint64_t count = 0;
    for (std::uint64_t channel = 0; channel < store.channels_count(); ++channel) {
        trs::iterator it = store.get_iterator(channel);
        it.reset(0, 1e9, 0);
        while (!it.is_empty()) {
            ++count;
            if (it.next().last) {
                break;
            }
        }
    }
    return count;
}

void BM_Vt7hDemoCapture(benchmark::State& state)
{
    workspace_bench_application("bench_workspace", false);
    Workspace workspace(QStringLiteral("6405733-DEMO"), nullptr);
    Workspace_device* device = workspace.get_device();
    std::mutex mutex;
    std::condition_variable reported;
    int reports = 0;
    // Direct: the report arrives on the job's thread, no event loop needed.
    QObject::connect(
        device, &Workspace_device::needUpdateStatusInfo, device,
        [&] {
            std::lock_guard<std::mutex> lock(mutex);
            ++reports;
            reported.notify_all();
        },
        Qt::DirectConnection);
    std::uint64_t transitions = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // A start while the status thread still reports the last run busy does nothing.
        while (device->get_dev_state() != Workspace_device::offline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        state.ResumeTiming();
        {
            std::lock_guard<std::mutex> lock(mutex);
            reports = 0;
        }
        device->start_sequence();
        std::unique_lock<std::mutex> lock(mutex);
        reported.wait(lock, [&] { return reports >= 2; });
        state.PauseTiming();
        transitions += transitions_in(device->get_trs_manager());
        state.ResumeTiming();
    }
    state.counters["transitions_per_s"] =
        benchmark::Counter(static_cast<double>(transitions), benchmark::Counter::kIsRate);
    state.counters["peak_kB"] = peak_memory_kb();
}

BENCHMARK(BM_Vt7hDemoCapture)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

// Saving, loading and duplicating a workspace of many transitions (10^8 by
// default; ZELVARO_BENCH_WORKSPACE_TRANSITIONS sets another count) over 4, 9
// and 54 channels, with sparse, demo-like and toggle-every-sample signals:
// MB/s, transitions per second, bytes per transition, the process's peak
// memory and how long the calling (GUI) thread is blocked. The plain cases
// call the operation on the GUI thread; the Worker cases run it as the
// window does (Workspace_file_job) and report the GUI thread's longest
// block while serving its events until the end.

#include "highlevel/workspace/message_boxes.h"
#include "highlevel/workspace/workspace.h"
#include "highlevel/workspace/workspace_device.h"
#include "highlevel/workspace/workspace_file_boxes.h"
#include "highlevel/workspace/workspace_file_job.h"
#include "hw/simulated/sim_environment.h"
#include "workspace_bench_process.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace {

std::uint64_t total_transitions()
{
    const QByteArray value = qgetenv("ZELVARO_BENCH_WORKSPACE_TRANSITIONS");
    bool ok = false;
    const qulonglong count = value.toULongLong(&ok);
    return ok && count > 0 ? count : 100000000ULL;
}

enum pattern : int { sparse = 0, demo_like = 1, toggle = 2 };

QString serial_for(int channels)
{
    switch (channels) {
    case 4:
        return QStringLiteral("6403124A0001"); // KT4
    case 9:
        return QStringLiteral("6404610A0001"); // RM3
    default:
        return QStringLiteral("6405733-DEMO"); // VT7H, 54 channels
    }
}

// Fills every channel with its share of the transitions.
void fill(Workspace& workspace, int kind)
{
    trs::manager& store = workspace.get_device()->get_trs_manager();
    const std::uint64_t channels = store.channels_count();
    const std::uint64_t per_channel = total_transitions() / channels;
    std::vector<trs::transition> batch;
    batch.reserve(1 << 20);
    for (std::uint64_t channel = 0; channel < channels; ++channel) {
        trs::store& target = *store.get_channel_store(channel).transitions;
        std::uint64_t sample = 0;
        for (std::uint64_t k = 0; k < per_channel; ++k) {
            switch (kind) {
            case sparse:
                sample += 1000 + (k * 7919) % 1000;
                break;
            case demo_like:
                sample += (k % 64) == 0 ? 5000 : 2;
                break;
            default:
                sample += 1;
                break;
            }
            batch.push_back({sample, static_cast<std::uint8_t>(k & 1)});
            if (batch.size() == batch.capacity()) {
                target.add_batch(batch.data(), batch.size());
                batch.clear();
            }
        }
        target.add_batch(batch.data(), batch.size());
        batch.clear();
    }
}

struct prepared
{
    std::unique_ptr<Workspace> workspace;
    QString file;
};

// One filled workspace and its saved file per case, kept for the process.
prepared& prepared_case(int channels, int kind)
{
    // The application first: statics end in reverse order, so the
    // workspaces go while the application still stands.
    workspace_bench_application("bench_workspace_file", true);
    static QTemporaryDir dir;
    static std::map<std::pair<int, int>, prepared> cases;
    prepared& p = cases[{channels, kind}];
    if (!p.workspace) {
        p.workspace = std::make_unique<Workspace>(serial_for(channels), nullptr);
        fill(*p.workspace, kind);
        p.file = dir.path() + QStringLiteral("/case-%1-%2.orbel").arg(channels).arg(kind);
        p.workspace->saveFile(p.file);
    }
    return p;
}

void report(benchmark::State& state, double seconds, std::int64_t calls, const QString& file)
{
    const double bytes = static_cast<double>(QFileInfo(file).size());
    const double transitions = static_cast<double>(total_transitions());
    state.counters["MB_per_s"] = benchmark::Counter(bytes * static_cast<double>(calls) / 1e6 / seconds);
    state.counters["transitions_per_s"] =
        benchmark::Counter(transitions * static_cast<double>(calls) / seconds);
    state.counters["bytes_per_transition"] = bytes / transitions;
    state.counters["gui_blocked_ms"] = seconds * 1000.0 / static_cast<double>(calls);
    state.counters["peak_memory_kB"] = peak_memory_kb();
}

template <typename Operation>
void run_case(benchmark::State& state, Operation operation)
{
    prepared& p = prepared_case(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    double seconds = 0.0;
    std::int64_t calls = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        operation(p);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++calls;
    }
    report(state, seconds, calls, p.file);
}

// Runs the operation through the job, serving the GUI thread's events until
// it ended: the longest single turn of the event loop is the GUI thread's
// longest block. What the operation made goes after the measurement.
void run_worker_case(
    benchmark::State& state,
    const std::function<bool(Workspace_file_job&, prepared&, Workspace_file_job::done_fn)>& start)
{
    prepared& p = prepared_case(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    double seconds = 0.0;
    double longest_ms = 0.0;
    std::int64_t calls = 0;
    for (auto _ : state) {
        Workspace_file_job job;
        bool ended = false;
        bool ok = false;
        std::unique_ptr<Workspace> made;
        const auto begin = std::chrono::steady_clock::now();
        QElapsedTimer turn;
        turn.start();
        const bool started = start(job, p, [&](const Workspace_file_job::result& r) {
            ended = true;
            ok = r.ok;
            made.reset(r.made);
        });
        longest_ms = std::max(longest_ms, static_cast<double>(turn.nsecsElapsed()) / 1e6);
        while (started && !ended) {
            turn.restart();
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            longest_ms = std::max(longest_ms, static_cast<double>(turn.nsecsElapsed()) / 1e6);
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        ++calls;
        if (!started || !ok) {
            state.SkipWithError("the operation failed");
        }
    }
    report(state, seconds, calls, p.file);
    state.counters["gui_blocked_ms"] = longest_ms;
}

void BM_SaveWorkspaceFile(benchmark::State& state)
{
    run_case(state, [](prepared& p) { benchmark::DoNotOptimize(p.workspace->saveFile(p.file)); });
}

void BM_LoadWorkspaceFile(benchmark::State& state)
{
    run_case(state, [](prepared& p) {
        Workspace loaded(nullptr);
        benchmark::DoNotOptimize(loaded.loadFile(p.file));
    });
}

void BM_DuplicateWorkspace(benchmark::State& state)
{
    run_case(state, [](prepared& p) { std::unique_ptr<Workspace> copy(p.workspace->duplicate()); });
}

void BM_SaveWorkspaceFileOnWorker(benchmark::State& state)
{
    run_worker_case(state, [](Workspace_file_job& job, prepared& p, Workspace_file_job::done_fn done) {
        return job.save(p.workspace.get(), p.file, std::move(done));
    });
}

void BM_LoadWorkspaceFileOnWorker(benchmark::State& state)
{
    run_worker_case(state, [](Workspace_file_job& job, prepared& p, Workspace_file_job::done_fn done) {
        return job.load(p.file, std::move(done));
    });
}

void BM_DuplicateWorkspaceOnWorker(benchmark::State& state)
{
    run_worker_case(state, [](Workspace_file_job& job, prepared& p, Workspace_file_job::done_fn done) {
        return job.duplicate(p.workspace.get(), std::move(done));
    });
}

void file_cases(benchmark::internal::Benchmark* b)
{
    for (int channels : {4, 9, 54}) {
        for (int kind : {sparse, demo_like, toggle}) {
            b->Args({channels, kind});
        }
    }
    b->ArgNames({"channels", "pattern"})->Unit(benchmark::kMillisecond)->Iterations(1);
}

} // namespace

BENCHMARK(BM_SaveWorkspaceFile)->Apply(file_cases);
BENCHMARK(BM_LoadWorkspaceFile)->Apply(file_cases);
BENCHMARK(BM_DuplicateWorkspace)->Apply(file_cases);
BENCHMARK(BM_SaveWorkspaceFileOnWorker)->Apply(file_cases);
BENCHMARK(BM_LoadWorkspaceFileOnWorker)->Apply(file_cases);
BENCHMARK(BM_DuplicateWorkspaceOnWorker)->Apply(file_cases);

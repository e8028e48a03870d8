// Opening workspace files of many time blocks (1,000 to 100,000 without
// measures, 1,000 to 20,001 with one each) and files of many markers (of
// both versions): how long the open holds the calling thread and the process's
// peak memory. Counts above what a workspace holds measure reading the
// first records and leaving the rest out. The largest file a workspace takes
// whole (the most markers, the most blocks, each with every measure a block
// holds) also gives the open's peak memory above what the process held
// before it, against the file's size.

#include "highlevel/workspace/message_boxes.h"
#include "highlevel/workspace/workspace.h"
#include "highlevel/workspace/workspace_device.h"
#include "highlevel/workspace/workspace_file_boxes.h"
#include "hw/simulated/sim_environment.h"
#include "legacy_file_writer.h"
#include "workspace_bench_process.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <thread>
#include <vector>

#include <malloc.h>

namespace {

const QString kt4_serial = QStringLiteral("6403124A0001");

QTemporaryDir& folder()
{
    static QTemporaryDir dir;
    return dir;
}

// A file of `blocks` time blocks between two markers, made by the workspace.
QString time_block_file(std::int64_t blocks, bool measured)
{
    workspace_bench_application("bench_annotations_file", true);
    static std::map<std::pair<std::int64_t, bool>, QString> files;
    QString& file = files[{blocks, measured}];
    if (file.isEmpty()) {
        file = folder().path() + QStringLiteral("/blocks-%1-%2.orbel").arg(blocks).arg(measured);
        Workspace source(kt4_serial, nullptr);
        annotations::manager& notes = source.get_device()->get_annotations();
        const qint64 a = notes.get_markers().add_marker(annotations::marker_ordinary);
        const qint64 b = notes.get_markers().add_marker(annotations::marker_ordinary);
        for (std::int64_t i = 0; i < blocks; ++i) {
            const qint64 id = notes.get_timeblocks().add_timeblock(a, b, static_cast<std::uint64_t>(i % 4));
            if (measured)
                notes.get_timeblocks().get_timeblock(id)->add_measure(annotations::measure_edges, 0);
        }
        source.saveFile(file);
    }
    return file;
}

// A file of `markers` markers and no time block, made by the workspace.
QString marker_file(std::int64_t markers)
{
    workspace_bench_application("bench_annotations_file", true);
    static std::map<std::int64_t, QString> files;
    QString& file = files[markers];
    if (file.isEmpty()) {
        file = folder().path() + QStringLiteral("/markers-3-%1.orbel").arg(markers);
        Workspace source(kt4_serial, nullptr);
        for (std::int64_t i = 0; i < markers; ++i)
            source.get_device()->get_annotations().get_markers().add_marker(annotations::marker_ordinary);
        source.saveFile(file);
    }
    return file;
}

// A version-2.0 file of `markers` markers and no time block.
QString legacy_marker_file(std::int64_t markers)
{
    workspace_bench_application("bench_annotations_file", true);
    static std::map<std::int64_t, QString> files;
    QString& file = files[markers];
    if (file.isEmpty()) {
        file = folder().path() + QStringLiteral("/markers-%1.orbel").arg(markers);
        legacy_writer::fixture f;
        f.channel_points = {{{0, 0}, {100, 1}}, {{0, 1}}};
        for (std::int64_t i = 0; i < markers; ++i)
            f.markers.push_back({0, 100 + i, QString(), i % 2000});
        QFile out(file);
        if (out.open(QIODevice::WriteOnly))
            out.write(legacy_writer::write_file(f));
    }
    return file;
}

// The largest annotations a workspace takes: the most markers, and the
// most time blocks, each between two of them with every measure a block holds.
QString largest_annotations_file()
{
    workspace_bench_application("bench_annotations_file", true);
    static QString file;
    if (file.isEmpty()) {
        file = folder().path() + QStringLiteral("/largest-annotations.orbel");
        Workspace source(kt4_serial, nullptr);
        annotations::manager& notes = source.get_device()->get_annotations();
        std::vector<qint64> markers;
        for (std::size_t i = 0; i < annotations::manager::max_markers; ++i)
            markers.push_back(notes.get_markers().add_marker(annotations::marker_ordinary));
        std::vector<std::pair<std::uint32_t, std::uint8_t>> every_measure;
        for (std::uint32_t kind = 0; kind < annotations::measure_kinds_count; ++kind)
            every_measure.emplace_back(kind, static_cast<std::uint8_t>(kind % 4));
        annotations::tb_manager& blocks = notes.get_timeblocks();
        for (std::size_t i = 0; i < annotations::manager::max_timeblocks; ++i) {
            const qint64 id = blocks.add_timeblock(markers[2 * i], markers[2 * i + 1], i % 4);
            blocks.get_timeblock(id)->add_measures(every_measure);
        }
        source.saveFile(file);
    }
    return file;
}

// The open's peak resident memory above what the process held before it:
// the allocator gives its free memory back first, then the kernel's peak
// (VmHWM) is reset to the present size (VmRSS) through /proc/self/clear_refs.
void BM_OpenLargestAnnotations(benchmark::State& state)
{
    const QString file = largest_annotations_file();
    double open_ms = 0.0;
    double above_kb = 0.0;
    std::int64_t calls = 0;
    for (auto _ : state) {
        malloc_trim(0);
        QFile reset(QStringLiteral("/proc/self/clear_refs"));
        if (!reset.open(QIODevice::WriteOnly) || reset.write("5") != 1)
            state.SkipWithError("the peak memory cannot be reset");
        reset.close();
        const double before_kb = process_status_kb("VmRSS:");
        const auto start = std::chrono::steady_clock::now();
        {
            Workspace loaded(nullptr);
            benchmark::DoNotOptimize(loaded.loadFile(file));
            open_ms +=
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            // The computations the open started run on, as in the application.
            while (loaded.get_device()->get_annotations().get_timeblocks().computing())
                std::this_thread::yield();
            above_kb = std::max(above_kb, process_status_kb("VmHWM:") - before_kb);
        }
        ++calls;
    }
    const double file_kb = static_cast<double>(QFileInfo(file).size()) / 1024.0;
    state.counters["open_ms"] = open_ms / static_cast<double>(calls);
    state.counters["file_kB"] = file_kb;
    state.counters["peak_above_kB"] = above_kb;
    state.counters["peak_per_file_byte"] = above_kb / file_kb;
}

void open_file(benchmark::State& state, const QString& file)
{
    double seconds = 0.0;
    std::int64_t calls = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        {
            Workspace loaded(nullptr);
            benchmark::DoNotOptimize(loaded.loadFile(file));
            seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            // Closing (each block's computation stopped) is not part of the open.
        }
        ++calls;
    }
    state.counters["open_ms"] = seconds * 1000.0 / static_cast<double>(calls);
    state.counters["file_kB"] = static_cast<double>(QFileInfo(file).size()) / 1024.0;
    state.counters["peak_memory_kB"] = peak_memory_kb();
}

void BM_OpenTimeBlocks(benchmark::State& state)
{
    open_file(state, time_block_file(state.range(0), state.range(1) != 0));
}

void BM_OpenMarkers(benchmark::State& state)
{
    open_file(state, marker_file(state.range(0)));
}

void BM_OpenLegacyMarkers(benchmark::State& state)
{
    open_file(state, legacy_marker_file(state.range(0)));
}

} // namespace

// Every block with measures computes while its source workspace is built:
// the measured files stop just past what a workspace takes.
BENCHMARK(BM_OpenTimeBlocks)
    ->ArgsProduct({{1000, 8000, 20000, 20001, 100000}, {0}})
    ->ArgsProduct({{1000, 8000, 20000, 20001}, {1}})
    ->ArgNames({"blocks", "measured"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenLargestAnnotations)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_OpenMarkers)
    ->Arg(1000)
    ->Arg(40002)
    ->Arg(40003)
    ->ArgNames({"markers"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenLegacyMarkers)
    ->Arg(1000)
    ->Arg(8000)
    ->Arg(40002)
    ->ArgNames({"markers"})
    ->Unit(benchmark::kMillisecond);

// Frame time of the waveform view (1130 x 700 pixels, offscreen) with one
// expanded channel holding 2,000 or 20,000 time blocks of one measure each,
// in groups of three overlapping blocks, so that their tables stack three
// rows deep, and the trigger and log markers: 20,000 blocks with their
// 40,002 markers are the most a workspace holds. The capture is a square wave
// of 10^6 samples on every channel.
//
// BM_TimeblockFrame: a repaint of a zoom that shows about 40 blocks, or of
// the whole capture (argument 2: 1); with 0 blocks, the same views without
// any block. BM_TimeblockFrameAfterChange: the same
// zoomed repaint after a marker of a block moved, so that the rows are laid
// out again first. BM_TimeblockFirstWholeFrame: the first frame of the
// whole capture drawn by a new view (after a zoomed one), which shapes every
// marker's label once (goals at the most: 16 ms a frame, 100 ms the first).
// BM_TimeblockPointerMove: a move of the pointer over the markers' circles and
// the lines at the whole capture, and the repaint it asks for.
// BM_TimeblockWheelZoom: a Ctrl+wheel zoom in from the whole capture, every
// frame of its animation (zoom_ms, longest_frame_ms).
//
// Each reports the median and 95th percentile of its frames (median_ms,
// p95_ms), the tables the last frame read from the store (tables) and the
// layouts of the rows made during the run (layouts).

#include "bench/common/frame_timing.h"
#include "bench/common/painted_workspace.h"
#include "bench/common/view_input.h"
#include "features/annotations/manager.h"
#include "global/app_settings.h"
#include "highlevel/mainwindow/signalarea/workspace_painter.h"
#include "highlevel/workspace/workspace.h"
#include "highlevel/workspace/workspace_device.h"
#include "highlevel/workspace/workspace_ui.h"

#include <QApplication>
#include <QThread>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

namespace {

constexpr std::int64_t capture_samples = 1000000;
constexpr std::uint64_t block_channel = 0;

struct bench_view : painted_workspace
{
    explicit bench_view(std::int64_t blocks)
        : painted_workspace(), stride(capture_samples / (blocks / 3 * 4 + 8))
    {
        square_wave(capture_samples);
        annotations::manager& notes = workspace->get_device()->get_annotations();
        // A group of three takes four strides: its blocks start one stride
        // apart, the first two end inside the third, which ends a stride
        // before the next group.
        for (std::int64_t i = 0; i < blocks; ++i) {
            const std::int64_t group = i / 3 * 4 * stride;
            const std::int64_t j = i % 3;
            const qint64 first = marker_at(group + j * stride);
            const qint64 second = marker_at(group + (j == 2 ? 3 * stride : 5 * stride / 2));
            const qint64 id = notes.get_timeblocks().add_timeblock(first, second, block_channel);
            notes.get_timeblocks().get_timeblock(id)->add_measure(3, 3);
            moved_marker = second;
        }
        notes.get_markers().place_trigger_marker(capture_samples / 2);
        notes.get_markers().place_log_marker(capture_samples / 3);
        // Every table shows its figures, as after a load's computations.
        for (std::size_t i = 0; i < notes.get_timeblocks().count(); ++i) {
            const auto block = notes.get_timeblocks().at(i);
            while (block->get_state() != annotations::timeblock::state_computed) {
                QThread::msleep(1);
            }
        }
        new_view();
    }

    qint64 marker_at(qint64 sample)
    {
        annotations::markers& list = workspace->get_device()->get_annotations().get_markers();
        const qint64 id = list.add_marker(annotations::marker_ordinary);
        list.move_marker(id, sample, annotations::markers::no_channel, 1.0, false, false,
                         annotations::markers::no_bound, annotations::markers::no_bound);
        return id;
    }

    std::int64_t stride;
    qint64 moved_marker = -1;
};

std::map<std::int64_t, std::unique_ptr<bench_view>>& views()
{
    static std::map<std::int64_t, std::unique_ptr<bench_view>> all;
    return all;
}

bench_view& view_for(std::int64_t blocks)
{
    auto& slot = views()[blocks];
    if (!slot) {
        slot = std::make_unique<bench_view>(blocks);
    }
    return *slot;
}

// About 40 blocks across the trace area, from the middle of the capture on;
// or the whole capture.
void show_blocks(bench_view& bench, bool whole)
{
    if (whole) {
        bench.show(painted_workspace::trace_width / static_cast<double>(capture_samples), 0);
    } else {
        bench.show(painted_workspace::trace_width / static_cast<double>(40 * 4 / 3 * bench.stride),
                   capture_samples / 2);
    }
}

template <typename Before>
void timed_frames(benchmark::State& state, bench_view& bench, Before before_frame)
{
    const std::uint64_t layouts_before = bench.workspace->get_ui()->timeblock_layouts();
    if (!time_frames(state, before_frame, [&] { bench.frame(); })) {
        return;
    }
    state.counters["tables"] = static_cast<double>(bench.view->last_frame_counters().timeblock_tables);
    state.counters["layouts"] =
        static_cast<double>(bench.workspace->get_ui()->timeblock_layouts() - layouts_before);
}

// Arguments: blocks, whole capture (1) or a zoom on about 40 blocks (0).
void BM_TimeblockFrame(benchmark::State& state)
{
    bench_view& bench = view_for(state.range(0));
    show_blocks(bench, state.range(1) != 0);
    bench.frame();
    timed_frames(state, bench, [] {});
}

// Argument: blocks. Each frame follows a move of a block's marker.
void BM_TimeblockFrameAfterChange(benchmark::State& state)
{
    bench_view& bench = view_for(state.range(0));
    show_blocks(bench, false);
    annotations::markers& list = bench.workspace->get_device()->get_annotations().get_markers();
    const qint64 home = list.get_marker(bench.moved_marker).sample;
    qint64 step = 0;
    timed_frames(state, bench, [&] {
        step = 1 - step;
        list.move_marker(bench.moved_marker, home - step, annotations::markers::no_channel, 1.0, false, false,
                         annotations::markers::no_bound, annotations::markers::no_bound);
    });
    list.move_marker(bench.moved_marker, home, annotations::markers::no_channel, 1.0, false, false,
                     annotations::markers::no_bound, annotations::markers::no_bound);
}

// Argument: blocks. Each frame is the zoom out of a new view that has
// drawn one zoomed frame.
void BM_TimeblockFirstWholeFrame(benchmark::State& state)
{
    bench_view& bench = view_for(state.range(0));
    timed_frames(state, bench, [&] {
        bench.new_view();
        show_blocks(bench, false);
        bench.frame();
        show_blocks(bench, true);
    });
}

// Argument: blocks. The pointer moves between a crowded column's circle
// and its lines.
void BM_TimeblockPointerMove(benchmark::State& state)
{
    bench_view& bench = view_for(state.range(0));
    show_blocks(bench, true);
    bench.frame();
    const int circles = painted_workspace::view_height - bench.view->rows().bottom_height;
    bool on_circle = false;
    time_frames(
        state, [] {},
        [&] {
            on_circle = !on_circle;
            move_pointer(*bench.view, QPoint(on_circle ? 640 : 641, on_circle ? circles : 300));
            bench.frame();
        });
    move_pointer(*bench.view, QPoint(5, 5));
}

// Argument: blocks.
void BM_TimeblockWheelZoom(benchmark::State& state)
{
    bench_view& bench = view_for(state.range(0));
    show_blocks(bench, true);
    bench.frame();
    time_wheel_zooms(state, *bench.view, QPoint(630, 300), [&] { bench.frame(); });
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int app_argc = 1;
    QApplication app(app_argc, argv);
    // No block: what the same view costs without any.
    for (const std::int64_t whole : {0, 1}) {
        benchmark::RegisterBenchmark("BM_TimeblockFrame", BM_TimeblockFrame)
            ->Args({0, whole})
            ->Unit(benchmark::kMillisecond);
    }
    for (const std::int64_t blocks : {2000, 20000}) {
        for (const std::int64_t whole : {0, 1}) {
            benchmark::RegisterBenchmark("BM_TimeblockFrame", BM_TimeblockFrame)
                ->Args({blocks, whole})
                ->Unit(benchmark::kMillisecond);
        }
        benchmark::RegisterBenchmark("BM_TimeblockFrameAfterChange", BM_TimeblockFrameAfterChange)
            ->Arg(blocks)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("BM_TimeblockFirstWholeFrame", BM_TimeblockFirstWholeFrame)
            ->Arg(blocks)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("BM_TimeblockPointerMove", BM_TimeblockPointerMove)
            ->Arg(blocks)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("BM_TimeblockWheelZoom", BM_TimeblockWheelZoom)
            ->Arg(blocks)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    views().clear();
    benchmark::Shutdown();
    return 0;
}

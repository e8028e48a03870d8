// Frame time of the waveform view rendered offscreen into an image: 2000 x
// 1000 pixels, 16 channels of dense square waves, bursts and sparse edges,
// and 10^6 decoded items on channel 1. Frames at full zoom-out, at each decade
// of zoom up to 1 pixel per sample (start, middle and end of the capture), at
// 25 pixels per sample, a repaint for a pointer move only, and full zoom-out
// while a feeder thread appends 10^6 transitions per second.
//
// Each benchmark reports the median and 95th percentile of its frames
// (median_ms, p95_ms) and what one frame asked and drew (answers: transitions
// and decoded items answered by the readers; draws: drawing calls of traces
// and strips). The first argument is the number of transitions in all.
//
// BM_DecodedItems is the same figure for the decoded items alone as a UART
// decoder writes them (10^6 bytes: two texts and nine sampling-point marks
// each, on a channel of their own): frames in the middle of the capture with
// each item 1, 10, 100 and 1000 pixels wide, from the level where items are
// merged into strips to the one where every text and mark is drawn.
//
// BM_Minimap times buildMinimap, the picture of every channel over the whole
// capture that a press rebuilds (so it must fit in a frame), and reports the
// transitions its iterators answered.
//
// The default run covers 10^6 and 10^7 transitions; "--large" adds 10^8
// (about 1.5 GB of memory and a minute of set-up).

#include "bench/common/frame_timing.h"
#include "bench/common/painted_workspace.h"
#include "features/trs/manager.h"
#include "features/trs/store.h"
#include "features/views_storage/decitems/global_store.h"
#include "global/app_settings.h"
#include "highlevel/mainwindow/signalarea/workspace_painter.h"
#include "highlevel/workspace/workspace.h"
#include "highlevel/workspace/workspace_device.h"
#include "highlevel/workspace/workspace_ui.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int traced_channels = 16;
constexpr std::int64_t decoded_items = 1000000;
constexpr script::id bench_decoder = 3;
// The decoder of BM_DecodedItems, shown only there.
constexpr script::id uart_decoder = 4;
constexpr qint64 uart_channel = 15;
constexpr int marks_per_item = 9;

// The transitions of one channel: kind 0 a dense square wave (an edge every
// 10 samples), kind 1 bursts (90 edges 2 samples apart, then a gap), kind 2
// sparse (1000 edges over the whole capture).
void fill_channel(std::vector<trs::transition>& batch, int kind, std::int64_t count, std::int64_t samples)
{
    batch.clear();
    batch.push_back({0, 0});
    std::uint64_t sample = 0;
    const std::int64_t sparse_step = samples / 1000;
    for (std::int64_t i = 1; i < count; ++i) {
        switch (kind) {
        case 0:
            sample += 10;
            break;
        case 1:
            sample += i % 100 < 90 ? 2 : 92;
            break;
        default:
            sample += static_cast<std::uint64_t>(sparse_step);
            break;
        }
        if (sample >= static_cast<std::uint64_t>(samples)) {
            break;
        }
        batch.push_back({sample, static_cast<std::uint8_t>(i & 1)});
    }
}

// One workspace and view per transition count, kept for the whole run.
struct bench_view : painted_workspace
{
    explicit bench_view(std::int64_t transitions) : painted_workspace(2000, 1000)
    {
        trs::manager& manager = workspace->get_device()->get_trs_manager();
        // The dense and burst channels carry the count; the sparse ones 1000 each.
        int busy = 0;
        for (int channel = 0; channel < traced_channels; ++channel) {
            busy += channel % 3 != 2 ? 1 : 0;
        }
        const std::int64_t per_channel = transitions / busy;
        samples = per_channel * 10;
        std::vector<trs::transition> batch;
        for (std::uint64_t channel = 0; channel < manager.channels_count(); ++channel) {
            if (channel < traced_channels) {
                const int kind = static_cast<int>(channel % 3);
                fill_channel(batch, kind, kind == 2 ? 1000 : per_channel, samples);
            } else {
                batch.assign(1, trs::transition{0, 0});
            }
            trs::channel_store_t store = manager.get_channel_store(channel);
            std::lock_guard<std::mutex> lock(*store.mutex);
            store.transitions->add_batch(batch.data(), batch.size());
            store.transitions->set_end(samples, store.transitions->get_end_state().level);
        }
        Workspace_UI* ui = workspace->get_ui();
        ui->add_decoder_entry(bench_decoder);
        ui->set_decoder_shown(bench_decoder, true);
        decitems::global_store& items = workspace->get_device()->get_decitems_store();
        const std::int64_t item_span = std::max<std::int64_t>(1, samples / decoded_items);
        const QStringList content{QStringLiteral("0x5A"), QStringLiteral("5A")};
        for (std::int64_t i = 0; i < decoded_items; ++i) {
            items.add_item(bench_decoder, 1, i * item_span, (i + 1) * item_span - 1, content, {}, {}, 0);
        }
        // Items as a UART decoder writes them, hidden until BM_DecodedItems.
        ui->add_decoder_entry(uart_decoder);
        ui->set_decoder_shown(uart_decoder, false);
        uart_item_span = std::max<std::int64_t>(marks_per_item + 1, samples / decoded_items);
        const std::int64_t mark_step = uart_item_span / (marks_per_item + 1);
        QList<script::dec_item::sample_point> kinds;
        for (int m = 0; m < marks_per_item; ++m) {
            kinds.append(m + 1 < marks_per_item ? script::dec_item::sample_point::one
                                                : script::dec_item::sample_point::dot);
        }
        for (std::int64_t i = 0; i < decoded_items; ++i) {
            const std::int64_t start = i * uart_item_span;
            const int value = static_cast<int>(i * 37 % 256);
            const QString digits = QStringLiteral("%1").arg(value, 2, 16, QLatin1Char('0')).toUpper();
            QList<qint64> marks;
            for (int m = 0; m < marks_per_item; ++m) {
                marks.append(start + (m + 1) * mark_step);
            }
            items.add_item(uart_decoder, uart_channel, start, start + uart_item_span - 1,
                           {QStringLiteral("0x") + digits, digits}, marks, kinds, 0);
        }
        new_view();
    }

    // Scale of the whole capture across the trace area.
    double fit_scale() const { return 1850.0 / static_cast<double>(samples); }

    std::int64_t samples = 0;
    std::int64_t uart_item_span = 0;
};

// Emptied by main before the application ends.
std::map<std::int64_t, std::unique_ptr<bench_view>>& views()
{
    static std::map<std::int64_t, std::unique_ptr<bench_view>> all;
    return all;
}

bench_view& view_for(std::int64_t transitions)
{
    auto& slot = views()[transitions];
    if (!slot) {
        slot = std::make_unique<bench_view>(transitions);
    }
    return *slot;
}

// Renders frames, timing each, and reports median, p95 and the counters of
// the last frame.
template <typename Before>
void timed_frames(benchmark::State& state, bench_view& bench, Before before_frame)
{
    if (!time_frames(state, before_frame, [&] { bench.frame(); })) {
        return;
    }
    const WorkspacePainter::frame_counters& counters = bench.view->last_frame_counters();
    state.counters["answers"] = static_cast<double>(counters.iterator_answers);
    state.counters["draws"] = static_cast<double>(counters.draw_calls);
}

// Arguments: transitions, zoom decade above the full view (-1: 25 pixels per
// sample), position of the first visible sample in thousandths of the capture.
void BM_Frame(benchmark::State& state)
{
    bench_view& bench = view_for(state.range(0));
    const std::int64_t decade = state.range(1);
    const double scale = decade < 0 ? 25.0 : std::min(1.0, bench.fit_scale() * std::pow(10.0, decade));
    const double position = static_cast<double>(state.range(2)) / 1000.0;
    // The last frame of the capture ends at its end.
    const double visible = 1850.0 / scale;
    const double first = std::max(0.0, std::min(position * static_cast<double>(bench.samples),
                                                static_cast<double>(bench.samples) - visible));
    bench.show(scale, static_cast<qint64>(first));
    state.SetLabel("scale " + std::to_string(scale));
    timed_frames(state, bench, [] {});
}

// Arguments: transitions, pixels per decoded item.
void BM_DecodedItems(benchmark::State& state)
{
    bench_view& bench = view_for(state.range(0));
    Workspace_UI* ui = bench.workspace->get_ui();
    ui->set_decoder_shown(bench_decoder, false);
    ui->set_decoder_shown(uart_decoder, true);
    const double scale = static_cast<double>(state.range(1)) / static_cast<double>(bench.uart_item_span);
    bench.show(scale, static_cast<qint64>(static_cast<double>(bench.samples) / 2 - 925.0 / scale));
    state.SetLabel("scale " + std::to_string(scale));
    timed_frames(state, bench, [] {});
    // ZELVARO_RENDER_DIR keeps the last frame, to look at what was timed.
    const QString folder = qEnvironmentVariable("ZELVARO_RENDER_DIR");
    if (!folder.isEmpty()) {
        bench.image.save(QStringLiteral("%1/decoded_items_%2_%3px.png")
                             .arg(folder)
                             .arg(state.range(0))
                             .arg(state.range(1)));
    }
    ui->set_decoder_shown(uart_decoder, false);
    ui->set_decoder_shown(bench_decoder, true);
}

void BM_HoverRepaint(benchmark::State& state)
{
    bench_view& bench = view_for(state.range(0));
    bench.show(1.0, bench.samples / 2);
    int y = 100;
    timed_frames(state, bench, [&] {
        QMouseEvent move(QEvent::MouseMove, QPointF(700, y), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(bench.view.get(), &move);
        y = y == 100 ? 300 : 100;
    });
}

// Full zoom-out while a thread appends 10^6 transitions per second in batches
// every 10 ms to the traced channels, moving every channel's end along.
void BM_FrameWhileFeeding(benchmark::State& state)
{
    bench_view& bench = view_for(state.range(0));
    trs::manager& manager = bench.workspace->get_device()->get_trs_manager();
    std::atomic<bool> stop{false};
    std::atomic<std::int64_t> appended{0};
    std::thread feeder([&] {
        constexpr std::int64_t per_batch = 10000 / traced_channels;
        std::vector<trs::transition> batch;
        std::int64_t end = manager.get_available_samples();
        std::uint8_t level = 0;
        auto next = std::chrono::steady_clock::now();
        while (!stop.load()) {
            const std::int64_t start = end;
            end += per_batch * 10;
            for (std::uint64_t channel = 0; channel < manager.channels_count(); ++channel) {
                batch.clear();
                if (channel < traced_channels) {
                    for (std::int64_t i = 1; i <= per_batch; ++i) {
                        level ^= 1;
                        batch.push_back({static_cast<std::uint64_t>(start + i * 10), level});
                    }
                }
                trs::channel_store_t store = manager.get_channel_store(channel);
                std::lock_guard<std::mutex> lock(*store.mutex);
                if (!batch.empty()) {
                    store.transitions->add_batch(batch.data(), batch.size());
                }
                store.transitions->set_end(end, store.transitions->get_end_state().level);
            }
            appended += per_batch * traced_channels;
            next += std::chrono::milliseconds(10);
            std::this_thread::sleep_until(next);
        }
    });
    const auto started = std::chrono::steady_clock::now();
    timed_frames(state, bench, [&] {
        // The view follows the growing capture as a capture's repaint would.
        bench.show(1850.0 / static_cast<double>(manager.get_available_samples()), 0);
    });
    stop = true;
    feeder.join();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    state.counters["fed_per_s"] = static_cast<double>(appended.load()) / seconds;
}

void BM_Minimap(benchmark::State& state)
{
    bench_view& bench = view_for(state.range(0));
    bench.show(bench.fit_scale(), 0);
    std::vector<double> times;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        bench.view->buildMinimap();
        times.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        benchmark::DoNotOptimize(bench.view->minimap());
    }
    if (times.empty()) {
        return;
    }
    std::sort(times.begin(), times.end());
    state.counters["median_ms"] = times[times.size() / 2];
    state.counters["p95_ms"] = times[std::min(times.size() - 1, times.size() * 95 / 100)];
    state.counters["answers"] = static_cast<double>(bench.view->minimap_answers());
    state.counters["built"] = bench.view->minimap() != nullptr ? 1 : 0;
}

void register_count(std::int64_t transitions)
{
    const auto unit = benchmark::kMillisecond;
    // Decades from the full view up to 1 pixel per sample.
    const std::int64_t samples = transitions / 11 * 10;
    const int decades = static_cast<int>(std::ceil(std::log10(static_cast<double>(samples) / 1850.0)));
    for (int decade = 0; decade <= decades; ++decade) {
        for (const std::int64_t position : {0, 500, 1000}) {
            if (decade == 0 && position != 0) {
                continue; // the full view has one position
            }
            benchmark::RegisterBenchmark("BM_Frame", BM_Frame)
                ->Args({transitions, decade, position})
                ->Unit(unit);
        }
    }
    benchmark::RegisterBenchmark("BM_Frame", BM_Frame)->Args({transitions, -1, 500})->Unit(unit);
    for (const std::int64_t pixels : {1, 10, 100, 1000}) {
        benchmark::RegisterBenchmark("BM_DecodedItems", BM_DecodedItems)->Args({transitions, pixels})->Unit(unit);
    }
    benchmark::RegisterBenchmark("BM_HoverRepaint", BM_HoverRepaint)->Arg(transitions)->Unit(unit);
    benchmark::RegisterBenchmark("BM_Minimap", BM_Minimap)->Arg(transitions)->Unit(unit);
    benchmark::RegisterBenchmark("BM_FrameWhileFeeding", BM_FrameWhileFeeding)
        ->Arg(transitions)
        ->Unit(unit)
        ->MinTime(1.0)
        ->UseRealTime();
}

} // namespace

int main(int argc, char** argv)
{
    // The application lives on this stack frame: its end runs the process's
    // post routines while the services they stop still stand.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int app_argc = 1;
    QApplication app(app_argc, argv);
    bool large = false;
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--large") == 0) {
            large = true;
        } else {
            args.push_back(argv[i]);
        }
    }
    int count = static_cast<int>(args.size());
    register_count(1000000);
    register_count(10000000);
    if (large) {
        register_count(100000000);
    }
    benchmark::Initialize(&count, args.data());
    benchmark::RunSpecifiedBenchmarks();
    views().clear();
    benchmark::Shutdown();
    return 0;
}

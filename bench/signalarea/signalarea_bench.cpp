// Frame time of the waveform view rendered offscreen into an image: 2000 x
// 1000 pixels, 16 channels of dense square waves, bursts and sparse edges,
// at full zoom-out, at 1 and at 25 pixels per sample, and a repaint for a
// pointer move only. The argument is the number of transitions in all.

#include "features/trs/manager.h"
#include "features/trs/store.h"
#include "global/app_settings.h"
#include "global/secret_store.h"
#include "highlevel/mainwindow/signalarea/workspace_painter.h"
#include "highlevel/workspace/workspace.h"
#include "highlevel/workspace/workspace_device.h"
#include "highlevel/workspace/workspace_ui.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace {

class bench_no_secrets : public SecretStore
{
public:
    bool read(const QString&, QString& value, QString&) override
    {
        value.clear();
        return true;
    }
    bool write(const QString&, const QString&, QString&) override { return true; }
};

QApplication& bench_application()
{
    static int argc = 1;
    static char name[] = "bench_signalarea";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(argc, argv);
    return app;
}

// One workspace and view per transition count, kept for the whole run.
struct bench_view
{
    explicit bench_view(std::int64_t transitions)
    {
        bench_application();
        settings = std::make_unique<AppSettings>(folder.path(), std::make_shared<bench_no_secrets>());
        AppSettings::setGlobal(settings.get());
        workspace = std::make_unique<Workspace>(QStringLiteral("6405732A0001"), nullptr);
        trs::manager& manager = workspace->get_device()->get_trs_manager();
        manager.reset(4e-8, trs::manager::all_channels);
        const std::int64_t per_channel = transitions / 16;
        samples = per_channel * 10;
        std::vector<trs::transition> batch;
        for (std::uint64_t channel = 0; channel < manager.channels_count(); ++channel) {
            batch.clear();
            batch.push_back({0, 0});
            if (channel < 16) {
                // Dense square waves, bursts of close edges, and sparse edges.
                const int kind = static_cast<int>(channel % 3);
                std::uint64_t sample = 0;
                for (std::int64_t i = 1; i < per_channel && sample < static_cast<std::uint64_t>(samples);
                     ++i) {
                    sample += kind == 0 ? 10 : (kind == 1 ? (i % 100 < 90 ? 2 : 92) : 10);
                    batch.push_back({sample, static_cast<std::uint8_t>(i & 1)});
                }
            }
            trs::channel_store_t store = manager.get_channel_store(channel);
            std::lock_guard<std::mutex> lock(*store.mutex);
            store.transitions->add_batch(batch.data(), batch.size());
            store.transitions->set_end(samples, store.transitions->get_end_state().level);
        }
        view = std::make_unique<WorkspacePainter>(nullptr);
        view->resize(2000, 1000);
        view->show();
        view->workspaceChanged(nullptr, workspace.get());
    }

    void show(double scale, qint64 first_sample)
    {
        WaveformsSet set = workspace->get_ui()->get_waveforms_set();
        set.view_scale = scale;
        set.view_value_1 = 10 - static_cast<qint64>(static_cast<double>(first_sample) * scale);
        workspace->get_ui()->set_waveforms_set(set);
        view->workspaceChanged(workspace.get(), nullptr);
        view->workspaceChanged(nullptr, workspace.get());
    }

    void frame()
    {
        view->render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }

    QTemporaryDir folder;
    std::unique_ptr<AppSettings> settings;
    std::unique_ptr<Workspace> workspace;
    std::unique_ptr<WorkspacePainter> view;
    std::int64_t samples = 0;
    QImage image{2000, 1000, QImage::Format_ARGB32_Premultiplied};
};

bench_view& view_for(std::int64_t transitions)
{
    // The application outlives the views, which are destroyed first.
    bench_application();
    static std::map<std::int64_t, std::unique_ptr<bench_view>> views;
    auto& slot = views[transitions];
    if (!slot) {
        slot = std::make_unique<bench_view>(transitions);
    }
    return *slot;
}

void run_frames(benchmark::State& state, double scale_of_fit, double position)
{
    bench_view& bench = view_for(state.range(0));
    const double fit = 1850.0 / static_cast<double>(bench.samples);
    const double scale = scale_of_fit > 0 ? scale_of_fit : fit;
    bench.show(scale, static_cast<qint64>(position * static_cast<double>(bench.samples)));
    for (auto _ : state) {
        bench.frame();
    }
}

void BM_FullZoomOut(benchmark::State& state)
{
    run_frames(state, 0, 0);
}

void BM_OnePixelPerSampleMiddle(benchmark::State& state)
{
    run_frames(state, 1.0, 0.5);
}

void BM_OnePixelPerSampleEnd(benchmark::State& state)
{
    run_frames(state, 1.0, 0.999);
}

void BM_TwentyFivePixelsPerSample(benchmark::State& state)
{
    run_frames(state, 25.0, 0.5);
}

void BM_HoverRepaint(benchmark::State& state)
{
    bench_view& bench = view_for(state.range(0));
    bench.show(1.0, bench.samples / 2);
    int y = 100;
    for (auto _ : state) {
        QMouseEvent move(QEvent::MouseMove, QPointF(700, y), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(bench.view.get(), &move);
        y = y == 100 ? 300 : 100;
        bench.frame();
    }
}

} // namespace

// Median and p95: --benchmark_repetitions=20 --benchmark_report_aggregates_only=true.
BENCHMARK(BM_FullZoomOut)->Arg(1000000)->Arg(10000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OnePixelPerSampleMiddle)->Arg(1000000)->Arg(10000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OnePixelPerSampleEnd)->Arg(1000000)->Arg(10000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TwentyFivePixelsPerSample)->Arg(1000000)->Arg(10000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HoverRepaint)->Arg(1000000)->Unit(benchmark::kMillisecond);

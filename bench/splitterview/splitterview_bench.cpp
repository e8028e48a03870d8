// GUI-thread cost of the decoded-data pages while decoders write: each store
// starts with 10^6 items and a feeder thread adds 100,000 items a second (in
// steps of 1,000 every 10 ms). One iteration is one batch the model hands to
// the GUI thread (every 100 ms): the time spent serving it plus a repaint of
// the page shown offscreen. Reported: median_ms and worst_ms per batch.
//
// Also the hex dump's search over 10^6 bytes: next and previous match when
// the only match is at the far end (a full scan each).

#include "features/item_models/hex_data_model.h"
#include "features/item_models/packet_tree_model.h"
#include "features/item_models/raw_data_model.h"
#include "features/views_storage/hex_datastorage.h"
#include "features/views_storage/packetdata/packet_storage.h"
#include "features/views_storage/raw_datastorage.h"
#include "global/app_settings.h"
#include "global/secret_store.h"
#include "highlevel/mainwindow/splitterview/hexview/hexviewarea.h"
#include "highlevel/mainwindow/splitterview/hexview/hexviewwidget.h"
#include "highlevel/mainwindow/splitterview/packetviewwidget.h"
#include "highlevel/mainwindow/splitterview/rawviewwidget.h"
#include "highlevel/workspace/workspace.h"
#include "highlevel/workspace/workspace_device.h"
#include "highlevel/workspace/workspace_views.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace {

constexpr int initial_items = 1000000;
constexpr int step_items = 1000; // every 10 ms: 100,000 a second

class splitter_bench_no_secrets : public SecretStore
{
public:
    bool read(const QString&, QString& value, QString&) override
    {
        value.clear();
        return true;
    }
    bool write(const QString&, const QString&, QString&) override { return true; }
};

// A thread that adds step_items items through `add` every 10 ms.
class feeder
{
public:
    explicit feeder(std::function<void(int)> add)
        : thread([this, add] {
              int next = initial_items;
              while (!stop) {
                  add(next);
                  next += step_items;
                  std::this_thread::sleep_for(std::chrono::milliseconds(10));
              }
          })
    {}
    ~feeder()
    {
        stop = true;
        thread.join();
    }

private:
    std::atomic<bool> stop{false};
    std::thread thread;
};

struct bench_workspace
{
    bench_workspace()
    {
        settings =
            std::make_unique<AppSettings>(folder.path(), std::make_shared<splitter_bench_no_secrets>());
        AppSettings::setGlobal(settings.get());
        workspace = std::make_unique<Workspace>(QStringLiteral("6405732A0001"), nullptr);
    }
    ~bench_workspace()
    {
        workspace.reset();
        AppSettings::setGlobal(nullptr);
    }
    QTemporaryDir folder;
    std::unique_ptr<AppSettings> settings;
    std::unique_ptr<Workspace> workspace;
};

// Serves the GUI thread until `grew` says the model took a new batch; the
// time spent serving and repainting is the batch's cost.
void measure_batches(benchmark::State& state, QWidget& page, const std::function<int()>& rows)
{
    std::vector<double> batches;
    for (auto _ : state) {
        const int before = rows();
        QElapsedTimer clock;
        qint64 spent_ns = 0;
        while (rows() == before) {
            clock.start();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            spent_ns += clock.nsecsElapsed();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        clock.start();
        page.repaint();
        spent_ns += clock.nsecsElapsed();
        const double ms = static_cast<double>(spent_ns) / 1e6;
        batches.push_back(ms);
        state.SetIterationTime(ms / 1e3);
    }
    std::sort(batches.begin(), batches.end());
    if (!batches.empty()) {
        state.counters["median_ms"] = batches[batches.size() / 2];
        state.counters["worst_ms"] = batches.back();
    }
}

template <typename Model>
void wait_rows(Model* model, int rows)
{
    while (model->rowCount() < rows)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

void BM_PacketPageBatches(benchmark::State& state)
{
    bench_workspace b;
    PacketStorage& store = b.workspace->get_device()->get_packet_storage();
    const auto add = [&store](int first, int count) {
        for (int i = first; i < first + count; ++i)
            store.append(1, true, i % 4, 10 * i, 10 * i + 8, QStringLiteral("Frame"), QString::number(i),
                         Qt::blue, Qt::yellow);
    };
    add(0, initial_items);
    PacketTreeModel* model = b.workspace->get_views()->get_packet_model();
    wait_rows(model, initial_items);
    PacketViewWidget page(nullptr);
    page.resize(408, 800);
    page.workspaceChanged(nullptr, b.workspace.get());
    page.pages()->setCurrentIndex(0);
    page.show();
    feeder f([&](int first) { add(first, step_items); });
    measure_batches(state, page, [&] { return model->rowCount(); });
}

void BM_RawPageBatches(benchmark::State& state)
{
    bench_workspace b;
    RawDatastorage& store = b.workspace->get_device()->get_raw_storage();
    const auto add = [&store](int first, int count) {
        for (int i = first; i < first + count; ++i)
            store.append(1, i % 4, 10 * i, 10 * i + 8, QStringLiteral("Raw %1").arg(i));
    };
    add(0, initial_items);
    RawDataModel* model = b.workspace->get_views()->get_raw_model();
    wait_rows(model, initial_items);
    RawViewWidget page(nullptr);
    page.resize(300, 800);
    page.workspaceChanged(nullptr, b.workspace.get());
    page.pages()->setCurrentIndex(0);
    page.show();
    feeder f([&](int first) { add(first, step_items); });
    measure_batches(state, page, [&] { return model->rowCount(); });
}

void BM_HexPageBatches(benchmark::State& state)
{
    bench_workspace b;
    HexDatastorage& store = b.workspace->get_device()->get_hex_storage();
    const auto add = [&store](int first, int count) {
        for (int i = first; i < first + count; ++i)
            store.append(1, static_cast<quint8>(i), i % 4, 10 * i, 10 * i + 8);
    };
    add(0, initial_items);
    HexDataModel* model = b.workspace->get_views()->get_hex_model();
    wait_rows(model, initial_items);
    HexViewWidget page(nullptr);
    page.resize(620, 800);
    page.workspaceChanged(nullptr, b.workspace.get());
    page.pages()->setCurrentIndex(0);
    page.show();
    feeder f([&](int first) { add(first, step_items); });
    measure_batches(state, page, [&] { return model->rowCount(); });
}

// 10^6 zero bytes with one match, "a5a5", at the very end.
void BM_HexSearch(benchmark::State& state)
{
    const bool backwards = state.range(0) != 0;
    HexDatastorage store;
    HexDataModel model(&store);
    for (int i = 0; i < initial_items - 2; ++i)
        store.append(1, 0, 0, i, i);
    store.append(1, 0xa5, 0, initial_items - 2, initial_items - 2);
    store.append(1, 0xa5, 0, initial_items - 1, initial_items - 1);
    wait_rows(&model, initial_items);
    HexViewArea area(nullptr);
    area.setModel(&model);
    area.search(QStringLiteral("a5a5"));
    for (auto _ : state) {
        // From the match itself: the whole data is scanned before the
        // search wraps around to it again.
        if (backwards)
            area.searchPrev();
        else
            area.searchNext();
        benchmark::DoNotOptimize(area.searchPosition());
    }
}

BENCHMARK(BM_PacketPageBatches)->Iterations(30)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawPageBatches)->Iterations(30)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HexPageBatches)->Iterations(30)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HexSearch)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int app_argc = 1;
    QApplication app(app_argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

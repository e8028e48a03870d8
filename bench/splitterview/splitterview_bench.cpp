// GUI-thread cost of the decoded-data pages while decoders write: each store
// starts with 10^6 items and a feeder thread adds 100,000 items a second (in
// steps of 1,000 every 10 ms). One iteration is one batch the model hands to
// the GUI thread (every 100 ms): the time spent serving it plus a repaint of
// the page shown offscreen. Reported per batch: see measure_batches().
//
// Also the hex dump's search over 10^6 bytes: next and previous match when
// the only match is at the far end (a full scan each).

#include "common/no_secrets.h"
#include "features/item_models/hex_data_model.h"
#include "features/item_models/packet_tree_model.h"
#include "features/item_models/raw_data_model.h"
#include "features/views_storage/hex_datastorage.h"
#include "features/views_storage/packetdata/packet_storage.h"
#include "features/views_storage/raw_datastorage.h"
#include "global/app_settings.h"
#include "highlevel/mainwindow/splitterview/hexview/hexviewarea.h"
#include "highlevel/mainwindow/splitterview/hexview/hexviewwidget.h"
#include "highlevel/mainwindow/splitterview/packetviewwidget.h"
#include "highlevel/mainwindow/splitterview/rawviewwidget.h"
#include "highlevel/workspace/workspace.h"
#include "highlevel/workspace/workspace_device.h"
#include "highlevel/workspace/workspace_views.h"

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace {

constexpr int initial_items = 1000000;
constexpr int step_items = 1000; // every 10 ms: 100,000 a second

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
        settings = std::make_unique<AppSettings>(folder.path(), std::make_shared<NoSecrets>());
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

double thread_cpu_ms()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

double percentile(std::vector<double> values, double share)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1,
                           static_cast<size_t>(share * static_cast<double>(values.size())))];
}

// Times what the GUI thread does, one call at a time: the sum and the
// longest single call.
struct pass_clock
{
    template <typename Pass>
    void run(Pass pass)
    {
        QElapsedTimer clock;
        clock.start();
        pass();
        const double ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        sum_ms += ms;
        longest_ms = std::max(longest_ms, ms);
    }
    double sum_ms = 0;
    double longest_ms = 0;
};

// Serves the GUI thread, one pass of the event loop at a time, until the
// model took a new batch, then repaints the page: that is one batch's cost.
// Reported per batch: the GUI thread's CPU time (cpu_*: what the work costs,
// steady on a busy machine) and its wall time in the event loop (wall_*),
// and the longest single pass of the event loop (block_worst_ms: how long
// input waited at worst).
void measure_batches(benchmark::State& state, QAbstractScrollArea& view, const std::function<int()>& rows)
{
    std::vector<double> cpu;
    std::vector<double> wall;
    double block_worst_ms = 0;
    for (auto _ : state) {
        const int before = rows();
        const double cpu_start = thread_cpu_ms();
        pass_clock gui;
        while (rows() == before) {
            gui.run([] { QCoreApplication::processEvents(QEventLoop::AllEvents); });
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        gui.run([&] { view.viewport()->repaint(); });
        cpu.push_back(thread_cpu_ms() - cpu_start);
        wall.push_back(gui.sum_ms);
        block_worst_ms = std::max(block_worst_ms, gui.longest_ms);
        state.SetIterationTime(cpu.back() / 1e3);
    }
    state.counters["cpu_median_ms"] = percentile(cpu, 0.5);
    state.counters["cpu_worst_ms"] = percentile(cpu, 1.0);
    state.counters["wall_median_ms"] = percentile(wall, 0.5);
    state.counters["wall_worst_ms"] = percentile(wall, 1.0);
    state.counters["block_worst_ms"] = block_worst_ms;
}

template <typename Model>
void wait_rows(Model* model, int rows)
{
    while (model->rowCount() < rows)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

// The workspace's three stores filled the way a decoder fills them.
void add_packets(Workspace& w, int first, int count)
{
    PacketStorage& store = w.get_device()->get_packet_storage();
    for (int i = first; i < first + count; ++i)
        store.append(1, true, i % 4, 10 * i, 10 * i + 8, QStringLiteral("Frame"), QString::number(i),
                     Qt::blue, Qt::yellow);
}

void add_raw(Workspace& w, int first, int count)
{
    RawDatastorage& store = w.get_device()->get_raw_storage();
    for (int i = first; i < first + count; ++i)
        store.append(1, i % 4, 10 * i, 10 * i + 8, QStringLiteral("Raw %1").arg(i));
}

void add_hex(Workspace& w, int first, int count)
{
    HexDatastorage& store = w.get_device()->get_hex_storage();
    for (int i = first; i < first + count; ++i)
        store.append(1, static_cast<quint8>(i), i % 4, 10 * i, 10 * i + 8);
}

// A page of a workspace whose store holds initial_items items, shown
// offscreen at the panel's size for that page.
template <typename Page>
struct shown_page
{
    template <typename Model>
    shown_page(void (*add)(Workspace&, int, int), Model* (Workspace_Views::*model_of)() const, int width)
    {
        add(*b.workspace, 0, initial_items);
        Model* model = (b.workspace->get_views()->*model_of)();
        wait_rows(model, initial_items);
        rows = [model] { return model->rowCount(); };
        page.resize(width, 800);
        page.workspaceChanged(nullptr, b.workspace.get());
        page.pages()->setCurrentIndex(0);
        page.show();
        QCoreApplication::processEvents();
        view = page.template findChild<QAbstractScrollArea*>();
    }
    bench_workspace b;
    Page page{nullptr};
    // The page's table or dump.
    QAbstractScrollArea* view = nullptr;
    std::function<int()> rows;
};

template <typename Page, typename Model>
void page_batches(benchmark::State& state, void (*add)(Workspace&, int, int),
                  Model* (Workspace_Views::*model_of)() const, int width)
{
    shown_page<Page> p(add, model_of, width);
    Workspace& w = *p.b.workspace;
    feeder f([&w, add](int first) { add(w, first, step_items); });
    measure_batches(state, *p.view, p.rows);
}

// One repaint of a page showing the first rows of a million, nothing
// arriving: the part of a batch that drawing takes.
template <typename Page, typename Model>
void page_repaint(benchmark::State& state, void (*add)(Workspace&, int, int),
                  Model* (Workspace_Views::*model_of)() const, int width)
{
    shown_page<Page> p(add, model_of, width);
    for (auto _ : state)
        p.view->viewport()->repaint();
}

// A search text typed into a page of a million rows: the longest the GUI
// thread is held at once (block_worst_ms), from the text to the last
// filtered row, and the time until every filtered row is there.
template <typename Page, typename Model>
void page_refilter(benchmark::State& state, void (*add)(Workspace&, int, int),
                   Model* (Workspace_Views::*model_of)() const, int width)
{
    shown_page<Page> p(add, model_of, width);
    Model* model = (p.b.workspace->get_views()->*model_of)();
    pass_clock gui;
    std::vector<double> settled;
    int round = 0;
    for (auto _ : state) {
        // Alternately about one row in two and every row.
        const QString text = round++ % 2 == 0 ? QStringLiteral("7") : QString();
        QElapsedTimer total;
        total.start();
        gui.run([&] { p.page.onTextChanged(text); });
        while (model->isBusy()) {
            gui.run([] { QCoreApplication::processEvents(QEventLoop::AllEvents); });
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        gui.run([&] { p.view->viewport()->repaint(); });
        settled.push_back(static_cast<double>(total.nsecsElapsed()) / 1e6);
        state.SetIterationTime(settled.back() / 1e3);
    }
    state.counters["block_worst_ms"] = gui.longest_ms;
    state.counters["settled_median_ms"] = percentile(settled, 0.5);
    state.counters["rows"] = p.rows();
}

void BM_PacketPageBatches(benchmark::State& state)
{
    page_batches<PacketViewWidget>(state, add_packets, &Workspace_Views::get_packet_model, 408);
}

void BM_RawPageBatches(benchmark::State& state)
{
    page_batches<RawViewWidget>(state, add_raw, &Workspace_Views::get_raw_model, 300);
}

void BM_HexPageBatches(benchmark::State& state)
{
    page_batches<HexViewWidget>(state, add_hex, &Workspace_Views::get_hex_model, 620);
}

void BM_PacketPageRepaint(benchmark::State& state)
{
    page_repaint<PacketViewWidget>(state, add_packets, &Workspace_Views::get_packet_model, 408);
}

void BM_RawPageRepaint(benchmark::State& state)
{
    page_repaint<RawViewWidget>(state, add_raw, &Workspace_Views::get_raw_model, 300);
}

void BM_HexPageRepaint(benchmark::State& state)
{
    page_repaint<HexViewWidget>(state, add_hex, &Workspace_Views::get_hex_model, 620);
}

void BM_PacketPageRefilter(benchmark::State& state)
{
    page_refilter<PacketViewWidget>(state, add_packets, &Workspace_Views::get_packet_model, 408);
}

void BM_RawPageRefilter(benchmark::State& state)
{
    page_refilter<RawViewWidget>(state, add_raw, &Workspace_Views::get_raw_model, 300);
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
BENCHMARK(BM_PacketPageRefilter)->Iterations(6)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawPageRefilter)->Iterations(6)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PacketPageRepaint)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawPageRepaint)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HexPageRepaint)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HexSearch)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

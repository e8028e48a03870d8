// What the decoded-data models cost the GUI thread while a decoder streams
// 100,000 items per second into them, and what a refilter and a byte search
// cost at one million items.

#include "features/item_models/hex_data_model.h"
#include "features/item_models/hex_items_filter.h"
#include "features/item_models/packet_items_filter.h"
#include "features/item_models/packet_tree_model.h"
#include "features/views_storage/hex_datastorage.h"
#include "features/views_storage/packetdata/packet_storage.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <functional>
#include <thread>

namespace {

constexpr int itemsPerSecond = 100000;
constexpr int streamDuration_ms = 3000;
constexpr int batchPeriod_ms = 100;

QCoreApplication& application()
{
    static int argc = 1;
    static char name[] = "bench_item_models";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

double threadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Runs the GUI thread's event loop while a writer thread calls append(i) at
// itemsPerSecond for the stream duration, then until the model has caught up.
// Reports the GUI thread's CPU time per 100 ms batch.
void streamInto(benchmark::State& state, const std::function<void(int)>& append,
                const std::function<int()>& shownItems)
{
    application();
    const int total = itemsPerSecond * streamDuration_ms / 1000;
    for (auto _ : state) {
        std::atomic<bool> writing{true};
        std::thread writer([&] {
            const auto start = std::chrono::steady_clock::now();
            constexpr int slice_ms = 5;
            constexpr int perSlice = itemsPerSecond * slice_ms / 1000;
            for (int i = 0; i < total; i += perSlice) {
                for (int j = i; j < std::min(total, i + perSlice); ++j) {
                    append(j);
                }
                std::this_thread::sleep_until(start +
                                              std::chrono::milliseconds((i / perSlice + 1) * slice_ms));
            }
            writing = false;
        });
        const double cpuBefore = threadCpuSeconds();
        QElapsedTimer wall;
        wall.start();
        while (writing || shownItems() < total) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            if (wall.elapsed() > streamDuration_ms * 5) {
                state.SkipWithError("the model did not catch up");
                break;
            }
        }
        const double guiSeconds = threadCpuSeconds() - cpuBefore;
        const double batches = static_cast<double>(wall.elapsed()) / batchPeriod_ms;
        writer.join();
        state.SetIterationTime(guiSeconds);
        state.counters["gui_ms_per_batch"] = guiSeconds * 1000 / batches;
        state.counters["gui_share_percent"] = 100 * guiSeconds / (static_cast<double>(wall.elapsed()) / 1000);
        state.counters["catch_up_ms"] = static_cast<double>(wall.elapsed() - streamDuration_ms);
    }
}

void BM_ListModelStream(benchmark::State& state)
{
    application(); // before any model: their timers need it
    HexDatastorage storage;
    HexDataModel model(&storage);
    // Mostly in order, as decoders write, with some late bytes.
    streamInto(
        state,
        [&storage](int i) {
            const qint64 start =
                i % 50 == 49 ? static_cast<qint64>(i) * 10 - 2000 : static_cast<qint64>(i) * 10;
            storage.append(1, static_cast<quint8>(i), 0, start, start + 9);
        },
        [&model] { return model.rowCount(); });
}
BENCHMARK(BM_ListModelStream)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_PacketTreeStream(benchmark::State& state)
{
    application(); // before any model: their timers need it
    PacketStorage storage;
    PacketTreeModel model(&storage);
    // A root and three field lines per packet.
    streamInto(
        state,
        [&storage](int i) {
            const qint64 start = static_cast<qint64>(i) * 10;
            storage.append(1, i % 4 == 0, 0, start, start + 9, QStringLiteral("frame"),
                           QStringLiteral("0x41"), Qt::white, Qt::white);
        },
        [&model] {
            int shown = model.rowCount();
            if (shown > 0) {
                // Every root but the newest is complete; count the newest's children.
                shown = (shown - 1) * 4 + 1 + model.rowCount(model.index(shown - 1, 0));
            }
            return shown;
        });
}
BENCHMARK(BM_PacketTreeStream)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// A filter change: the longest the GUI thread is held at once, from the
// call to the last row (gui_blocked_ms), and the time until every row is
// there (settled_ms). The GUI thread serves its events one pass at a time,
// as an application does between a user's inputs.
template <typename Model, typename Filter>
void measureRefilter(benchmark::State& state, Model& model)
{
    application();
    double blockedWorst_ms = 0;
    for (auto _ : state) {
        QElapsedTimer total;
        total.start();
        const auto timed = [&](const std::function<void()>& pass) {
            QElapsedTimer clock;
            clock.start();
            pass();
            blockedWorst_ms = std::max(blockedWorst_ms, static_cast<double>(clock.nsecsElapsed()) / 1e6);
        };
        timed([&] { model.setFilter(std::make_shared<Filter>()); });
        while (model.isBusy()) {
            timed([] { QCoreApplication::processEvents(QEventLoop::AllEvents); });
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        const double settled_ms = static_cast<double>(total.nsecsElapsed()) / 1e6;
        state.SetIterationTime(settled_ms / 1000);
        state.counters["settled_ms"] = settled_ms;
    }
    state.counters["gui_blocked_ms"] = blockedWorst_ms;
}

void BM_ListModelRefilterMillion(benchmark::State& state)
{
    application(); // before any model: their timers need it
    HexDatastorage storage;
    for (int i = 0; i < 1000000; ++i) {
        storage.append(1, static_cast<quint8>(i), 0, (i * 7919LL) % 1000000, (i * 7919LL) % 1000000 + 5);
    }
    HexDataModel model(&storage);
    measureRefilter<HexDataModel, HexItemsFilter>(state, model);
    state.counters["rows"] = model.rowCount();
}
BENCHMARK(BM_ListModelRefilterMillion)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// The hex view's byte-sequence search over a million rows when nothing
// matches: every row is read once or more.
void BM_HexSearchMillion(benchmark::State& state)
{
    application(); // before any model: their timers need it
    HexDatastorage storage;
    for (int i = 0; i < 1000000; ++i) {
        storage.append(1, static_cast<quint8>(i % 255), 0, i, i + 5); // never 0xff
    }
    HexDataModel model(&storage);
    // Items stored before the model existed reach it through a refilter.
    model.setFilter(std::make_shared<HexItemsFilter>());
    while (model.isBusy()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    for (auto _ : state) {
        const QModelIndexList found =
            model.match(model.index(0, 0), HexDataModel::ByteValueRole, QStringLiteral("00ff"));
        benchmark::DoNotOptimize(found);
    }
    state.counters["rows"] = model.rowCount();
}
BENCHMARK(BM_HexSearchMillion)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_PacketTreeRefilterMillion(benchmark::State& state)
{
    application(); // before any model: their timers need it
    PacketStorage storage;
    for (int i = 0; i < 1000000; ++i) {
        storage.append(1, i % 4 == 0, 0, (i * 7919LL) % 1000000, (i * 7919LL) % 1000000 + 5,
                       QStringLiteral("frame"), QStringLiteral("0x41"), Qt::white, Qt::white);
    }
    PacketTreeModel model(&storage);
    measureRefilter<PacketTreeModel, PacketItemsFilter>(state, model);
    state.counters["roots"] = model.rowCount();
}
BENCHMARK(BM_PacketTreeRefilterMillion)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

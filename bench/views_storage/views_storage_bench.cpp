// Decoded-data stores under the loads of a running decoder: appends while
// the waveform view seeks, memory held per item, seek and walk at one
// million items, and the clear of one script.

#include "features/views_storage/decitems/global_store.h"
#include "features/views_storage/hex_datastorage.h"

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using decitems::global_store;

// Times the stores of decoder items and hex bytes while they are filled, read and cleared at a
// million items, and measures the heap they take. Where set-up or teardown would swamp the step of
// interest, a benchmark reads the steady clock around that step and reports the span as manual
// time. The seek benchmark instead shares one filled store across its runs, and the memory
// benchmark compares heap use before and after a fill.
constexpr qint64 million = 1000000;

// Items of one decoder on one channel: back to back, 10 samples wide, every
// 100th one 200 wide, each with a text of its own and one mark.
void fillDecoderItems(global_store& store, script::id source, qint64 count)
{
    const QList<script::dec_item::sample_point> kinds{script::dec_item::sample_point::dot};
    qint64 start = 0;
    for (qint64 i = 0; i < count; ++i) {
        // Every 100 items span 1190 samples (200 + 99 * 10), so a million items end at sample
        // 11,900,000. The mark sits mid-item: item 1 starts at 200 and has its mark at 205.
        const qint64 width = i % 100 == 0 ? 200 : 10;
        const QStringList content{QStringLiteral("0x") + QString::number(i % 256, 16)};
        store.add_item(source, 0, start, start + width, content, {start + width / 2}, kinds, 0);
        start += width;
    }
}

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Counts the whole process's heap, so only the difference between two readings says anything about
// a store. mallinfo2() is specific to glibc.
std::size_t heapInUse()
{
    return mallinfo2().uordblks;
}

void BM_DecoderItemAppendWhileReading(benchmark::State& state)
{
    const QStringList content{QStringLiteral("0x5A")};
    const QList<script::dec_item::sample_point> kinds{script::dec_item::sample_point::dot};
    for (auto _ : state) {
        global_store store;
        // Added before the reader starts, so that its first walk already has an item to find.
        store.add_item(1, 0, 0, 1, content, {0}, kinds, 0);
        std::atomic<bool> done{false};
        std::atomic<qint64> walks{0};
        std::thread reader([&] {
            while (!done) {
                for (auto& it : store.iterators()) {
                    // The seek target moves on 997 samples per walk and wraps at the end of the
                    // full range: with a million items, walk 4013 lands on sample 960. Early
                    // targets can lie beyond what has been appended so far.
                    it.seek(walks * 997 % (state.range(0) * 4 + 1), 0);
                    for (int steps = 0; steps < 2000 && it.has_next(); ++steps) {
                        it.next(-1);
                    }
                }
                ++walks;
            }
        });
        const auto start = std::chrono::steady_clock::now();
        for (qint64 i = 0; i < state.range(0); ++i) {
            store.add_item(1, 0, i * 4, i * 4 + 3, content, {i * 4}, kinds, 0);
        }
        // Taken before the reader is told to stop, so its last walk and the join are not charged
        // to the appends. The join has to precede the end of the scope, because the reader uses
        // the store by reference.
        state.SetIterationTime(secondsSince(start));
        done = true;
        reader.join();
        state.counters["reader_walks"] = static_cast<double>(walks);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DecoderItemAppendWhileReading)->Arg(million)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_HexByteAppend(benchmark::State& state)
{
    for (auto _ : state) {
        HexDatastorage storage;
        const auto start = std::chrono::steady_clock::now();
        for (qint64 i = 0; i < state.range(0); ++i) {
            storage.append(1, static_cast<quint8>(i), 0, i * 10, i * 10 + 9);
        }
        state.SetIterationTime(secondsSince(start));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_HexByteAppend)->Arg(million)->Unit(benchmark::kMillisecond)->UseManualTime();

// Heap bytes per stored item (all holders: chunk slot, texts, marks for a
// decoder item; item, shared-pointer block and list slot for a hex byte).
void BM_BytesHeld(benchmark::State& state)
{
    double perDecoderItem = 0;
    double perHexByte = 0;
    for (auto _ : state) {
        {
            // Read before the store is constructed, so that whatever its constructor allocates
            // counts as well. The store must still be alive at the second reading.
            const std::size_t before = heapInUse();
            global_store store;
            fillDecoderItems(store, 1, million);
            perDecoderItem = static_cast<double>(heapInUse() - before) / million;
        }
        {
            const std::size_t before = heapInUse();
            HexDatastorage storage;
            for (qint64 i = 0; i < million; ++i) {
                storage.append(1, static_cast<quint8>(i), 0, i * 10, i * 10 + 9);
            }
            perHexByte = static_cast<double>(heapInUse() - before) / million;
        }
    }
    state.counters["bytes_per_decoder_item"] = perDecoderItem;
    state.counters["bytes_per_hex_byte"] = perHexByte;
}
BENCHMARK(BM_BytesHeld)->Iterations(1)->Unit(benchmark::kMillisecond);

class MillionItems : public benchmark::Fixture
{
public:
    void SetUp(const benchmark::State&) override
    {
        // SetUp runs before every run of the benchmark, so the check keeps the million items from
        // being built again for each argument. It has no lock: the fixture must stay
        // single-threaded.
        if (!store) {
            store = std::make_unique<global_store>();
            fillDecoderItems(*store, 1, million);
        }
    }

    static std::unique_ptr<global_store> store;
};
std::unique_ptr<global_store> MillionItems::store;

// The view's repaint: seek to a random sample with a minimum width, then
// walk to the end of a window 50000 samples long. A minimum width above every
// item (1000) shows the cost of passing over whole chunks.
BENCHMARK_DEFINE_F(MillionItems, SeekAndNext)(benchmark::State& state)
{
    const qint64 minWidth = state.range(0);
    // Slightly above the last item's end at 11,900,000, so a few seeks land behind all the data.
    const qint64 lastSample = 10 * million + 2 * million;
    qint64 sample = 12345;
    qint64 visited = 0;
    for (auto _ : state) {
        auto iterators = store->iterators();
        // The fill used one source and one channel, so the first iterator is the one walked. It is
        // a reference into the local container, which must outlive the walk.
        auto& it = iterators.front();
        it.seek(sample, minWidth);
        const qint64 windowEnd = sample + 50000;
        while (true) {
            const auto item = it.current();
            // The empty case comes first: a seek behind the data, or with a minimum width no item
            // reaches, may find nothing to look at. An item starting past the window ends the walk
            // uncounted.
            if (!item || item->start > windowEnd) {
                break;
            }
            ++visited;
            if (!it.has_next()) {
                break;
            }
            it.next(windowEnd);
        }
        // A fixed sequence of scattered positions, the same on every run: 12345 is followed by
        // 1864784. The product stays below 10^11, well within qint64.
        sample = (sample * 7919 + 104729) % lastSample;
    }
    state.counters["items_per_repaint"] =
        benchmark::Counter(static_cast<double>(visited), benchmark::Counter::kAvgIterations);
}
BENCHMARK_REGISTER_F(MillionItems, SeekAndNext)->Arg(0)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

void BM_ClearOneSource(benchmark::State& state)
{
    for (auto _ : state) {
        global_store store;
        fillDecoderItems(store, 1, million);
        // A small second source that the clear has to leave in place.
        fillDecoderItems(store, 2, 1000);
        const auto start = std::chrono::steady_clock::now();
        store.clear_source(1);
        state.SetIterationTime(secondsSince(start));
    }
}
// The fixed count matters because only the clear is timed: left to choose, the library would go by
// that short time and could refill a million items for far more iterations.
BENCHMARK(BM_ClearOneSource)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();

void BM_StorageClearOneSource(benchmark::State& state)
{
    for (auto _ : state) {
        HexDatastorage storage;
        for (qint64 i = 0; i < million; ++i) {
            // The two ids alternate, so clear(1) has to pick out 500,000 items that each lie
            // between items it keeps, unlike the long single-source run in the benchmark above.
            storage.append(static_cast<script::id>(i % 2), 0xAB, 0, i, i + 1);
        }
        const auto start = std::chrono::steady_clock::now();
        storage.clear(1);
        state.SetIterationTime(secondsSince(start));
    }
}
BENCHMARK(BM_StorageClearOneSource)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();

} // namespace

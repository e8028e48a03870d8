// Append, walk, seek and drawing costs of the transitions store.

#include "features/trs/iterator.h"
#include "features/trs/store.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>
#include <random>
#include <thread>
#include <vector>

namespace {

// Measures how fast the transitions store takes appends, singly and in batches, and how fast an
// iterator crosses it forwards, backwards, after random seeks and at the scale of a zoomed-out
// view. The append benchmarks build a fresh store in each iteration with the clock paused. The
// reading ones share one store of 10^7 transitions, built on first use and then only read; the
// benchmark that appends during its walks does so on a copy. The random seeds are fixed, so
// repeated runs see the same data.
constexpr std::int64_t walked_transitions = 10'000'000;
constexpr std::int64_t view_width_px = 2000;

// Appends with a fixed spacing; reports transitions per second and the bytes
// each transition takes.
void BM_Add(benchmark::State& state)
{
    const auto spacing = static_cast<std::uint64_t>(state.range(0));
    constexpr std::int64_t batch = 1'000'000;
    double bytes_per_transition = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        auto channel = std::make_unique<trs::store>();
        state.ResumeTiming();
        std::uint64_t sample = spacing;
        for (std::int64_t i = 0; i < batch; ++i) {
            // The level alternates with i, so each append is a real change of level. At the widest
            // spacing, 100000000, the last sample is 10^14, far beyond 32 bits.
            channel->add(sample, static_cast<int>(i & 1));
            sample += spacing;
        }
        bytes_per_transition = static_cast<double>(channel->size_bytes()) / batch;
        state.PauseTiming();
        // Freed inside the pause: left to the end of the scope, the destructor would run on the
        // clock.
        channel.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * batch);
    state.counters["bytes_per_transition"] = bytes_per_transition;
}
BENCHMARK(BM_Add)->Arg(1)->Arg(8)->Arg(100)->Arg(1000)->Arg(10000)->Arg(1000000)->Arg(100000000)->Unit(
    benchmark::kMillisecond);

// The same appends handed over in batches of 256, as the capture conversion
// hands them over.
void BM_AddBatch(benchmark::State& state)
{
    const auto spacing = static_cast<std::uint64_t>(state.range(0));
    constexpr std::int64_t total = 1'000'000;
    constexpr std::size_t batch = 256;
    std::vector<trs::transition> staged(batch);
    double bytes_per_transition = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        auto channel = std::make_unique<trs::store>();
        state.ResumeTiming();
        std::uint64_t sample = spacing;
        // The inner loop advances i, and k carries the size of a short last batch: 10^6 appends
        // make 3906 batches of 256 and one of 64. Filling the staging buffer is part of the
        // measured time.
        for (std::int64_t i = 0; i < total;) {
            std::size_t k = 0;
            for (; k < batch && i < total; ++k, ++i) {
                staged[k] = trs::transition{sample, static_cast<std::uint8_t>(i & 1)};
                sample += spacing;
            }
            channel->add_batch(staged.data(), k);
        }
        bytes_per_transition = static_cast<double>(channel->size_bytes()) / total;
        state.PauseTiming();
        channel.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * total);
    state.counters["bytes_per_transition"] = bytes_per_transition;
}
BENCHMARK(BM_AddBatch)
    ->Arg(1)
    ->Arg(8)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(1000000)
    ->Arg(100000000)
    ->Unit(benchmark::kMillisecond);

// Bursts of close transitions (a serial frame) separated by idle gaps.
const trs::store& bursty_channel()
{
    static const std::unique_ptr<trs::store> channel = [] {
        auto built = std::make_unique<trs::store>();
        std::mt19937_64 random(7);
        std::uniform_int_distribution<std::uint64_t> bit_width(8, 80);
        std::uint64_t sample = 1;
        for (std::int64_t i = 0; i < walked_transitions; ++i) {
            built->add(sample, static_cast<int>(i & 1));
            // A burst of 1000 transitions and its gap span about 244,000 samples (999 steps
            // averaging 44, plus 200000), so the 10,000 bursts end near sample 2.4 * 10^9, more
            // than a signed 32-bit number holds.
            sample += (i % 1000 == 999) ? 200000 : bit_width(random);
        }
        built->set_end(static_cast<std::int64_t>(sample), 1);
        return built;
    }();
    return *channel;
}

void BM_IterateForward(benchmark::State& state)
{
    const trs::store& channel = bursty_channel();
    trs::iterator cursor(&channel);
    for (auto _ : state) {
        // The cursor is reused, so it has to be rewound here: after a full pass has_next() is
        // false, and the next iteration would measure an empty loop.
        cursor.reset(0, 10.0, 0);
        std::int64_t seen = 0;
        while (cursor.has_next()) {
            benchmark::DoNotOptimize(cursor.next());
            ++seen;
        }
        benchmark::DoNotOptimize(seen);
    }
    state.SetItemsProcessed(state.iterations() * walked_transitions);
}
BENCHMARK(BM_IterateForward)->Unit(benchmark::kMillisecond);

void BM_IterateBackward(benchmark::State& state)
{
    const trs::store& channel = bursty_channel();
    trs::iterator cursor(&channel);
    for (auto _ : state) {
        cursor.reset(channel.get_last_sample(), 10.0, 0);
        trs::tr at = cursor.previous();
        // Only the first flag ends this loop; nothing else checks for the start of the data.
        while (!at.first)
            at = cursor.previous();
        benchmark::DoNotOptimize(at);
    }
    state.SetItemsProcessed(state.iterations() * walked_transitions);
}
BENCHMARK(BM_IterateBackward)->Unit(benchmark::kMillisecond);

void BM_SeekRandomSample(benchmark::State& state)
{
    const trs::store& channel = bursty_channel();
    trs::iterator cursor(&channel);
    std::mt19937_64 random(11);
    std::uniform_int_distribution<std::int64_t> target(0, channel.get_last_sample());
    for (auto _ : state) {
        // Drawing the target is timed along with the seek and the single step after it.
        cursor.reset(target(random), 10.0, 0);
        benchmark::DoNotOptimize(cursor.next());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SeekRandomSample);

// What a waveform view walks to draw one channel at full zoom-out.
std::int64_t walk_view(const trs::store& channel, std::int64_t last_sample)
{
    trs::iterator cursor(&channel);
    // The scale is in pixels per sample. For the bursty channel one pixel covers about 1.2 million
    // samples, or some 5000 transitions. last_sample is the divisor, so it must be above zero.
    cursor.reset(0, static_cast<double>(view_width_px) / static_cast<double>(last_sample), last_sample);
    cursor.previous();
    std::int64_t answers = 0;
    while (cursor.has_next()) {
        const trs::tr at = cursor.next();
        ++answers;
        // With a writer appending behind last_sample, has_next() can stay true past the view's
        // end, so the walk needs this stop of its own. The answer that reaches the end is still
        // counted.
        if (at.sample >= last_sample)
            break;
    }
    return answers;
}

void BM_ViewWalkZoomedOut(benchmark::State& state)
{
    const trs::store& channel = bursty_channel();
    const std::int64_t last_sample = channel.get_last_sample();
    std::int64_t answers = 0;
    for (auto _ : state)
        answers = walk_view(channel, last_sample);
    state.counters["answers_per_walk"] = static_cast<double>(answers);
}
BENCHMARK(BM_ViewWalkZoomedOut)->Unit(benchmark::kMicrosecond);

// The same walk over the first 10^7 transitions while a capture keeps
// appending behind them.
void BM_ViewWalkWhileAppending(benchmark::State& state)
{
    // A copy, because the writer would otherwise grow the store that the other benchmarks share.
    // last_sample is read before the writer starts, which keeps the walked range fixed.
    trs::store channel(bursty_channel());
    const std::int64_t last_sample = channel.get_last_sample();
    std::atomic<bool> writing{true};
    std::atomic<std::int64_t> appended{0};
    std::thread writer([&] {
        // Bounded, so that a long run does not exhaust memory.
        constexpr std::int64_t most = 30'000'000;
        std::uint64_t sample = static_cast<std::uint64_t>(last_sample) + 1;
        std::int64_t count = 0;
        // Both conditions are checked once per 1024 appends, so the writer can overshoot the bound
        // slightly: 29297 rounds make 30,000,128 transitions. Levels start at 0, which continues
        // the alternation after the copied channel's last level, 1.
        while (writing && count < most) {
            for (int i = 0; i < 1024; ++i, ++count) {
                channel.add(sample, static_cast<int>(count & 1));
                sample += 8;
            }
            appended.store(count, std::memory_order_relaxed);
        }
    });
    const auto started = std::chrono::steady_clock::now();
    std::int64_t answers = 0;
    for (auto _ : state)
        answers = walk_view(channel, last_sample);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // The flag must be cleared before the join, or the join would wait until the writer reached
    // its bound. The join must also come before the channel goes out of scope, since the writer
    // holds a reference to it.
    writing = false;
    writer.join();
    state.counters["answers_per_walk"] = static_cast<double>(answers);
    state.counters["writer_transitions_per_second"] = static_cast<double>(appended.load()) / seconds;
}
BENCHMARK(BM_ViewWalkWhileAppending)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

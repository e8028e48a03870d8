// Records turned into transitions, end to end into the stores: the rate the
// capture sink sustains against the fastest device link (a USB 3 link
// delivering about 400 MB/s), and the memory the sink holds meanwhile.

#include "features/trs/manager.h"
#include "features/trs/store.h"
#include "hw/zelvaro_capture/zelvaro_capture.h"
#include "vel_cpp/utils/vel_semaphore.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <fstream>
#include <string>
#include <random>
#include <thread>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr double link_bytes_per_s = 400e6;
constexpr std::uint64_t watermark = 10'000'000; // what the workspace gives every family but KT
constexpr std::int64_t records_per_group = 4'000'000;

enum activity : int { low = 0, high = 1 };

std::int64_t resident_bytes()
{
    std::ifstream statm("/proc/self/statm");
    std::int64_t total_pages = 0;
    std::int64_t resident_pages = 0;
    statm >> total_pages >> resident_pages;
    return resident_pages * sysconf(_SC_PAGESIZE);
}

// Resident memory in huge pages, which the store asks for its large slabs.
std::int64_t huge_page_bytes()
{
    std::ifstream rollup("/proc/self/smaps_rollup");
    std::string key;
    std::int64_t kb = 0;
    while (rollup >> key) {
        if (key == "AnonHugePages:") {
            rollup >> kb;
            break;
        }
    }
    return kb * 1024;
}

// Pages the process faulted in so far. Memory the sink reuses faults in no
// page; on a virtual machine each fresh page can cost tens of microseconds.
std::int64_t page_faults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}

// CPU time of every thread of the process: on a shared, busy machine the
// work a capture costs shows here even when the wall time waits for a core.
double process_cpu_s()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// A device stream of one group. Low activity: one channel changes per record,
// records far apart. High activity: about half the channels change on every
// record, one sample apart.
template <typename R>
std::vector<R> make_records(int channels, activity level, std::uint64_t seed)
{
    std::mt19937_64 rng(seed);
    const std::uint64_t mask = (std::uint64_t{1} << channels) - 1;
    std::vector<R> records(records_per_group);
    std::uint64_t word = 0;
    for (std::int64_t i = 0; i < records_per_group; ++i) {
        if (level == low)
            word ^= std::uint64_t{1} << (rng() % channels);
        else
            word ^= rng() & mask;
        records[i].word = static_cast<typename R::word_t>(word);
        records[i].delay = static_cast<typename R::delay_t>(level == low ? 1 + rng() % 1000 : 1);
        records[i].is_trigger = i == 0;
    }
    return records;
}

template <typename R>
void run_capture(benchmark::State& state, std::uint8_t n_channels, int channels_per_record)
{
    const auto level = static_cast<activity>(state.range(0));
    // Threads each group's conversion runs on.
    const auto conversion_threads = static_cast<unsigned>(state.range(1));
    const std::int64_t rss_before = resident_bytes();
    vel::semaphore data_ready(1, 0);
    trs::manager manager(n_channels, &data_ready);
    hw::zelvaro_capture<R> sink(
        n_channels, manager, watermark, [](qint64) {}, [](std::string) {}, conversion_threads);
    const std::int64_t rss_idle_sink = resident_bytes();
    const std::uint8_t groups = sink.groups_count();
    std::vector<std::vector<R>> streams;
    for (std::uint8_t g = 0; g < groups; ++g)
        streams.push_back(make_records<R>(channels_per_record, level, g + 1));
    const std::int64_t rss_records = resident_bytes();

    const auto capture = [&] {
        sink.reset(0, 1e-9, std::int64_t{1} << 60);
        // As the device's parse tasks do: each group fed from a thread of its own.
        std::vector<std::thread> feeders;
        for (std::uint8_t g = 0; g < groups; ++g) {
            feeders.emplace_back([&sink, &streams, g] {
                for (const R& each : streams[g]) {
                    R copy = each;
                    sink.append(copy, g);
                }
            });
        }
        for (std::thread& feeder : feeders)
            feeder.join();
        sink.consume_all();
    };

    // The first capture of a sink fills store memory that nothing touched
    // before; every later one refills the memory of the one before, as the
    // workspace's sink does from its second capture on. The first is timed
    // apart, so that the loop measures the captures a user makes again and again.
    const std::int64_t first_faults_start = page_faults();
    const auto first_start = std::chrono::steady_clock::now();
    capture();
    const std::int64_t first_faults = page_faults() - first_faults_start;
    const double first_capture_s =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - first_start).count();

    std::int64_t store_bytes = 0;
    double cpu_s = 0;
    std::int64_t faults = 0;
    for (auto _ : state) {
        const double cpu_start_s = process_cpu_s();
        const std::int64_t faults_start = page_faults();
        capture();
        cpu_s += process_cpu_s() - cpu_start_s;
        faults += page_faults() - faults_start;
        state.PauseTiming();
        store_bytes = 0;
        for (const trs::channel_store_t& channel : manager.get_channel_stores())
            store_bytes += static_cast<std::int64_t>(channel.transitions->size_bytes());
        state.ResumeTiming();
    }

    const std::int64_t records = records_per_group * groups;
    const double record_bytes = static_cast<double>(sizeof(R));
    state.SetItemsProcessed(state.iterations() * records);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * records * record_bytes));
    state.counters["records_per_s"] =
        benchmark::Counter(double(records), benchmark::Counter::kIsIterationInvariantRate);
    // The measured rate over the link's 400 MB/s (shown as a rate).
    state.counters["link_ratio"] = benchmark::Counter(double(records) * record_bytes / link_bytes_per_s,
                                                      benchmark::Counter::kIsIterationInvariantRate);
    state.counters["first_capture_link_ratio"] =
        double(records) * record_bytes / link_bytes_per_s / first_capture_s;
    state.counters["first_capture_page_faults"] = double(first_faults);
    state.counters["page_faults_per_capture"] = double(faults) / double(state.iterations());
    // The link's rate over the CPU time a capture costs, all threads together:
    // what the ratio would be with a core free for every busy thread.
    state.counters["link_s_per_cpu_s"] = double(state.iterations()) * double(records) * record_bytes /
                                             link_bytes_per_s / cpu_s;
    // The rings' address space, what an idle sink commits of it, the coded
    // transitions of one capture and what the capture added to the resident
    // memory (store and chunks; the benchmark's own records excluded).
    state.counters["ring_reserved_MB"] = double(groups) * watermark * record_bytes / 1e6;
    state.counters["idle_sink_resident_MB"] = double(rss_idle_sink - rss_before) / 1e6;
    state.counters["store_MB"] = double(store_bytes) / 1e6;
    state.counters["huge_page_MB"] = double(huge_page_bytes()) / 1e6;
    state.counters["capture_resident_MB"] = double(resident_bytes() - rss_records) / 1e6;
}

void BM_Vt7gRecords54Channels(benchmark::State& state)
{
    run_capture<hw::logic_trs<std::uint64_t, std::uint32_t>>(state, 54, 18);
}
BENCHMARK(BM_Vt7gRecords54Channels)
    ->ArgsProduct({{low, high}, {1, 2, 4}})
    ->ArgNames({"high", "threads"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_Rm5Records16Channels(benchmark::State& state)
{
    run_capture<hw::logic_trs<std::uint16_t, std::uint32_t>>(state, 16, 16);
}
BENCHMARK(BM_Rm5Records16Channels)
    ->ArgsProduct({{low, high}, {1, 2, 4}})
    ->ArgNames({"high", "threads"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

// Records turned into transitions, end to end into the stores: the rate the
// capture sink sustains against the fastest device link (a USB 3 link
// delivering about 400 MB/s), and the memory the sink holds meanwhile.

#include "features/trs/manager.h"
#include "features/trs/store.h"
#include "hw/zelvaro_capture/zelvaro_capture.h"
#include "vel_cpp/utils/vel_semaphore.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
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

// What the scheduler counts for a thread: its time on a core, and its time
// ready to run but waiting for one (the machine's load shows there).
struct thread_times
{
    double on_core_s = 0;
    double waiting_for_core_s = 0;
};

thread_times read_thread_times(const std::string& schedstat_path)
{
    std::ifstream schedstat(schedstat_path);
    double on_core_ns = 0;
    double waiting_ns = 0;
    schedstat >> on_core_ns >> waiting_ns;
    return {on_core_ns * 1e-9, waiting_ns * 1e-9};
}

// Every thread of the process by its id.
std::map<std::string, thread_times> all_thread_times()
{
    std::map<std::string, thread_times> times;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
        times[task.path().filename().string()] = read_thread_times(task.path().string() + "/schedstat");
    return times;
}

// What a capture cost its threads: the longest time one of them spent on a
// core (the capture cannot be faster than that thread, however many cores
// are free), and the time they all waited for a core.
struct capture_thread_costs
{
    double busiest_on_core_s = 0;
    double waiting_for_core_s = 0;

    // Threads alive before and after the capture (the sink's conversion threads).
    void add_lasting(const std::map<std::string, thread_times>& before,
                     const std::map<std::string, thread_times>& after)
    {
        for (const auto& [id, end] : after) {
            const auto start = before.find(id);
            if (start == before.end())
                continue;
            add(end.on_core_s - start->second.on_core_s,
                end.waiting_for_core_s - start->second.waiting_for_core_s);
        }
    }
    void add(double on_core_s, double waiting_s)
    {
        busiest_on_core_s = std::max(busiest_on_core_s, on_core_s);
        waiting_for_core_s += waiting_s;
    }
};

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
    // Threads each group's conversion runs on; 0 leaves the choice to the
    // sink, as the workspace does.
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
        capture_thread_costs costs;
        const auto before = all_thread_times();
        sink.reset(0, 1e-9, std::int64_t{1} << 60);
        // As the device's parse tasks do: each group fed from a thread of its own.
        std::vector<std::thread> feeders;
        std::vector<thread_times> feeder_times(groups);
        for (std::uint8_t g = 0; g < groups; ++g) {
            feeders.emplace_back([&sink, &streams, &feeder_times, g] {
                const thread_times start = read_thread_times("/proc/thread-self/schedstat");
                for (const R& each : streams[g]) {
                    R copy = each;
                    sink.append(copy, g);
                }
                const thread_times end = read_thread_times("/proc/thread-self/schedstat");
                feeder_times[g] = {end.on_core_s - start.on_core_s,
                                   end.waiting_for_core_s - start.waiting_for_core_s};
            });
        }
        for (std::thread& feeder : feeders)
            feeder.join();
        sink.consume_all();
        costs.add_lasting(before, all_thread_times());
        for (const thread_times& each : feeder_times)
            costs.add(each.on_core_s, each.waiting_for_core_s);
        return costs;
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
    capture_thread_costs thread_costs;
    for (auto _ : state) {
        const double cpu_start_s = process_cpu_s();
        const std::int64_t faults_start = page_faults();
        const capture_thread_costs costs = capture();
        thread_costs.busiest_on_core_s += costs.busiest_on_core_s;
        thread_costs.waiting_for_core_s += costs.waiting_for_core_s;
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
    // The link's rate over the time the busiest thread of a capture spent on
    // a core: a bound the ratio never exceeds, as no capture is shorter than
    // its busiest thread's work, which the load of a shared machine changes
    // far less than the measured ratio. With a core free for every thread
    // and no thread waiting for another, the ratio reaches it. Beside it,
    // how long a capture's threads waited for a core.
    const double link_s = double(state.iterations()) * double(records) * record_bytes / link_bytes_per_s;
    state.counters["busiest_thread_link_ratio"] = link_s / thread_costs.busiest_on_core_s;
    state.counters["waiting_for_core_ms"] =
        1e3 * thread_costs.waiting_for_core_s / double(state.iterations());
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
    ->ArgsProduct({{low, high}, {0, 1, 2, 4}})
    ->ArgNames({"high", "threads"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_Rm5Records16Channels(benchmark::State& state)
{
    run_capture<hw::logic_trs<std::uint16_t, std::uint32_t>>(state, 16, 16);
}
BENCHMARK(BM_Rm5Records16Channels)
    ->ArgsProduct({{low, high}, {0, 1, 2, 4}})
    ->ArgNames({"high", "threads"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

// What the devices monitor costs the process while it has nothing to do:
// CPU time of the whole process per 10 ms of wall-clock time, with the monitor
// waiting for a quiet bus (D2XX traffic just happened) and pausing between
// scans. Both waits should sleep: the CPU column stays near zero, where a wait
// that polls would use most of the 10 ms.

#include "features/devices/devices_monitor.h"
#include "hw/drivers/ftdi/ftdi_lock.h"
#include "hw/simulated/sim_environment.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>

namespace {

constexpr std::int64_t one_hour_ms = 3600 * 1000;

void run_idle(benchmark::State& state, const hw::timing_profile& timing)
{
    sim::environment env(timing);
    d2xx::restart_stamp();
    devices_monitor monitor;
    monitor.start();
    for (auto _ : state) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void BM_MonitorWaitingForAQuietBus(benchmark::State& state)
{
    hw::timing_profile timing = sim::fast_timing();
    timing.quiet_bus_ms = one_hour_ms;
    run_idle(state, timing);
}

void BM_MonitorPausingBetweenScans(benchmark::State& state)
{
    hw::timing_profile timing = sim::fast_timing();
    timing.quiet_bus_ms = 0;
    timing.scan_period_ms = one_hour_ms;
    run_idle(state, timing);
}

} // namespace

BENCHMARK(BM_MonitorWaitingForAQuietBus)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MonitorPausingBetweenScans)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

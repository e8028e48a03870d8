#pragma once

// Frames of a view timed one by one: a benchmark of a paint reports the
// median and the 95th percentile of its frames, which a mean would hide.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

// The median of some figures; 0 for none.
inline double median_of(std::vector<double> values)
{
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Calls `before_frame` untimed, then times `frame`, once per iteration; sets
// the counters "median_ms" and "p95_ms". False when no frame ran.
template <typename Before, typename Frame>
bool time_frames(benchmark::State& state, Before before_frame, Frame frame)
{
    std::vector<double> times;
    for (auto _ : state) {
        before_frame();
        const auto start = std::chrono::steady_clock::now();
        frame();
        times.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    if (times.empty()) {
        return false;
    }
    std::sort(times.begin(), times.end());
    state.counters["median_ms"] = times[times.size() / 2];
    state.counters["p95_ms"] = times[std::min(times.size() - 1, times.size() * 95 / 100)];
    return true;
}

// CRC-32 throughput of vel::crc32 (zlib underneath) against a direct zlib call
// on the same 64 MiB buffer, in the same run: the wrapper must cost nothing.

#include "vel_cpp/utils/crc32.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace {

// Both benchmarks read one shared buffer of pseudo-random bytes, built on first use. The wrapper's
// benchmark first compares its checksum with zlib's and stops with an error if they differ, so a
// rate is reported only for a matching result.
constexpr std::size_t buffer_bytes = 64u * 1024u * 1024u;

const std::vector<std::uint8_t>& buffer()
{
    // The static is filled by whichever benchmark calls first, before its timed loop; the fixed
    // seed gives the same bytes in every run.
    static const std::vector<std::uint8_t> data = [] {
        std::vector<std::uint8_t> bytes(buffer_bytes);
        std::mt19937 random(12345);
        for (auto& byte : bytes)
            byte = static_cast<std::uint8_t>(random());
        return bytes;
    }();
    return data;
}

std::uint32_t zlib_crc32(const std::vector<std::uint8_t>& data)
{
    // zlib takes at most a uInt per call.
    uLong crc = ::crc32(0L, Z_NULL, 0);
    constexpr std::size_t step = 1u << 30;
    // Each call continues from the previous checksum. The 64 MiB buffer (67,108,864 bytes) is
    // below the step of 1,073,741,824, so it takes a single pass.
    for (std::size_t offset = 0; offset < data.size(); offset += step) {
        const std::size_t size = std::min(step, data.size() - offset);
        crc = ::crc32(crc, data.data() + offset, static_cast<uInt>(size));
    }
    return static_cast<std::uint32_t>(crc);
}

std::uint32_t vel_crc32(const std::vector<std::uint8_t>& data)
{
    vel::crc32 crc;
    crc.update(data);
    return crc.value();
}

void BM_crc32_vel(benchmark::State& state)
{
    const auto& data = buffer();
    // Checked once outside the loop, so the comparison adds nothing to the measured time.
    if (vel_crc32(data) != zlib_crc32(data)) {
        state.SkipWithError("vel::crc32 differs from zlib");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(vel_crc32(data));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}

void BM_crc32_zlib(benchmark::State& state)
{
    const auto& data = buffer();
    for (auto _ : state)
        benchmark::DoNotOptimize(zlib_crc32(data));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}

} // namespace

BENCHMARK(BM_crc32_vel)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_crc32_zlib)->Unit(benchmark::kMillisecond);

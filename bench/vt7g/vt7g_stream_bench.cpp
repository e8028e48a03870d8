// The VT7G stream decoder: 16-byte device records turned into records, with
// and without the capture sink behind it, for one capture core alone and for
// three cores decoding on a pool as a capture run does. Each figure is set
// against the practical rate of one USB 3 port, about 400 MB/s.

#include "features/trs/manager.h"
#include "hw/simulated/vt7g/vt7g_stream_encoder.h"
#include "hw/vt7g/capture.h"
#include "hw/vt7g/stream_decoder.h"
#include "vel_cpp/utils/thread_pool_light.h"
#include "vel_cpp/utils/vel_semaphore.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <future>
#include <memory>
#include <random>
#include <type_traits>
#include <vector>

namespace {

constexpr double port_bytes_per_s = 400e6;
// Per core and pass, as one port delivers it in the reads of a run.
constexpr std::size_t stream_bytes = 8u << 20;
constexpr std::size_t read_bytes = 3200u * 1000u;

enum activity : int { low = 0, high = 1 };

// Low activity: one channel toggles somewhere in each data record and every
// eighth record is a repeat of 100 records' worth of samples. High: every
// sample differs from the one before.
std::vector<std::uint8_t> make_stream(activity level, std::uint64_t seed)
{
    std::mt19937_64 rng(seed);
    std::vector<std::uint8_t> stream;
    stream.reserve(stream_bytes + 32);
    const auto append = [&](const std::vector<std::uint8_t>& record) {
        stream.insert(stream.end(), record.begin(), record.end());
    };
    // Triggered on the first sample: every record reaches the store.
    append(sim::vt7g_record::trigger_flags(0x01));
    std::uint32_t word = static_cast<std::uint32_t>(rng()) & 0x3FFFF;
    std::uint32_t index = 0;
    while (stream.size() < stream_bytes) {
        if (level == low && ++index % 8 == 0) {
            append(sim::vt7g_record::repeat(100));
            continue;
        }
        std::uint32_t samples[7];
        const unsigned at = static_cast<unsigned>(rng() % 7);
        for (unsigned k = 0; k < 7; ++k) {
            if (level == high)
                word = (word ^ (1u + static_cast<std::uint32_t>(rng()))) & 0x3FFFF;
            else if (k == at)
                word ^= 1u << (rng() % 18);
            samples[k] = word;
        }
        append(sim::vt7g_record::samples(samples));
    }
    return stream;
}

// What a run's decoder hands its records to: the sink's group, or (to see
// the decoder alone) a sum of the delays.
struct to_sink
{
    vt7g::sink_t* sink;
    void operator()(vt7g::record_t& r, std::uint8_t core) const { sink->append(r, core); }
};
struct to_count
{
    std::uint64_t* samples;
    void operator()(vt7g::record_t& r, std::uint8_t) const { *samples += r.delay; }
};

// Decodes a stream in port-sized buffers, as the run's decode tasks do.
template <typename Decoder>
void decode_stream(Decoder& decoder, const std::vector<std::uint8_t>& stream)
{
    for (std::size_t at = 0; at < stream.size(); at += read_bytes)
        decoder.decode(stream.data() + at, std::min(read_bytes, stream.size() - at));
}

template <typename To>
void run(benchmark::State& state, bool with_sink)
{
    const auto level = static_cast<activity>(state.range(0));
    const auto cores = static_cast<std::uint8_t>(state.range(1));
    std::vector<std::vector<std::uint8_t>> streams;
    for (std::uint8_t i = 0; i < cores; ++i)
        streams.push_back(make_stream(level, 11 + i));

    vel::semaphore data_ready(1, 0);
    const auto channels = static_cast<std::uint8_t>(18 * cores);
    trs::manager manager(channels, &data_ready);
    vt7g::sink_t sink(
        channels, manager, 10'000'000, [](qint64) {}, [](std::string) {});
    // Without the sink the records only get counted.
    std::vector<std::uint64_t> counted(cores, 0);
    using decoder_t = vt7g::basic_stream_decoder<To>;
    std::vector<std::unique_ptr<decoder_t>> decoders;
    for (std::uint8_t i = 0; i < cores; ++i) {
        To to;
        if constexpr (std::is_same_v<To, to_sink>)
            to = To{&sink};
        else
            to = To{&counted[i]};
        decoders.push_back(std::make_unique<decoder_t>(to, i));
    }
    BS::thread_pool_light pool(cores);

    std::uint64_t records = 0;
    for (auto _ : state) {
        for (auto& decoder : decoders)
            decoder->reset();
        if (with_sink)
            sink.reset(0, 1e-9, std::int64_t{1} << 60);
        if (cores == 1) {
            decode_stream(*decoders[0], streams[0]);
        } else {
            std::vector<std::future<void>> done;
            for (std::uint8_t i = 0; i < cores; ++i)
                done.push_back(pool.submit([&, i] { decode_stream(*decoders[i], streams[i]); }));
            for (auto& each : done)
                each.get();
        }
        if (with_sink)
            sink.consume_all();
        benchmark::DoNotOptimize(counted.data());
    }
    records = streams[0].size() / 16;

    const double bytes = double(stream_bytes) * cores;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
    state.counters["device_records_per_core"] = double(records);
    // Each core's rate over one port's 400 MB/s: at 1 or more the decoder
    // keeps up with its port.
    state.counters["per_port_ratio"] = benchmark::Counter(double(stream_bytes) / port_bytes_per_s,
                                                          benchmark::Counter::kIsIterationInvariantRate);
}

void BM_Vt7gDecode(benchmark::State& state)
{
    run<to_count>(state, false);
}
void BM_Vt7gDecodeIntoSink(benchmark::State& state)
{
    run<to_sink>(state, true);
}

// Arguments: activity (0 low, 1 high), capture cores (1 alone, 3 on the pool).
BENCHMARK(BM_Vt7gDecode)->ArgsProduct({{low, high}, {1, 3}})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Vt7gDecodeIntoSink)
    ->ArgsProduct({{low, high}, {1, 3}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

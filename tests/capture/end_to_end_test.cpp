// Synthetic device streams go through the sink; what the store holds must be
// the signal that produced them, seen from the capture's first sample.

#include "hw/zelvaro_capture/zelvaro_capture.h"

#include "capture_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <random>
#include <thread>

namespace {

using namespace capture_test;

template <typename R>
struct device_stream
{
    std::vector<R> records;
    std::vector<std::int64_t> times; // absolute sample of each record
};

struct scenario
{
    const char* name;
    bool triggered;
    std::int64_t trigger_time; // absolute; every group has a record just before it
    std::int64_t pretrigger;
    std::int64_t posttrigger;
    double activity; // chance that a record changes levels
};

// A device stream: records at random gaps, each with random level changes,
// the trigger record at the trigger time (or on the first record).
template <typename R>
device_stream<R> make_stream(std::mt19937_64& rng, int bits, const scenario& s, int max_gap)
{
    const std::uint64_t mask = bits >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << bits) - 1;
    const std::int64_t end_time = (s.triggered ? s.trigger_time : 0) + s.posttrigger + 1000;
    std::uniform_int_distribution<int> gap(1, max_gap);
    std::bernoulli_distribution changes(s.activity);
    device_stream<R> stream;
    stream.records.reserve(end_time / 3 + 10);
    stream.times.reserve(end_time / 3 + 10);
    std::uint64_t word = rng() & mask;
    std::int64_t time = 0;
    auto add = [&](std::int64_t at, bool trigger) {
        if (changes(rng))
            word ^= rng() & mask;
        stream.records.push_back(
            record<R>(word, stream.times.empty() ? 0 : at - stream.times.back(), trigger));
        stream.times.push_back(at);
    };
    add(0, !s.triggered);
    while (time < end_time) {
        std::int64_t next = time + gap(rng);
        if (s.triggered && time < s.trigger_time - 1 && next >= s.trigger_time - 1) {
            add(s.trigger_time - 1, false);
            add(s.trigger_time, true);
            next = s.trigger_time;
        } else {
            add(next, false);
        }
        time = next;
    }
    return stream;
}

// The channel as the store must hold it when the capture's sample 0 is the
// stream's sample start and the capture ends at the sample limit.
template <typename R>
channel_timeline expected_channel(const device_stream<R>& stream, int bit, std::int64_t start,
                                  std::int64_t limit)
{
    auto level_of = [bit](const R& r) { return int((static_cast<std::uint64_t>(r.word) >> bit) & 1); };
    channel_timeline expected;
    std::size_t i = 0;
    while (i + 1 < stream.times.size() && stream.times[i + 1] <= start)
        ++i;
    expected.changes.emplace_back(0, level_of(stream.records[i]));
    for (++i; i < stream.records.size() && expected.end < limit; ++i) {
        const std::int64_t at = std::min(stream.times[i] - start, limit);
        if (level_of(stream.records[i]) != expected.changes.back().second)
            expected.changes.emplace_back(at, level_of(stream.records[i]));
        expected.end = at;
    }
    return expected;
}

template <typename R>
void run_scenario(std::uint8_t n_channels, int bits_per_group, int max_gap, const scenario& s,
                  std::uint64_t seed)
{
    SCOPED_TRACE(std::string(s.name) + ", " + std::to_string(n_channels) + " channels");
    std::mt19937_64 rng(seed);
    store_holder holder(n_channels);
    callback_log log;
    hw::zelvaro_capture<R> sink(n_channels, holder.manager, 1000, log.add_trig_fn(), log.log_fn());
    const std::uint8_t groups = sink.groups_count();

    std::vector<device_stream<R>> streams;
    for (std::uint8_t g = 0; g < groups; ++g)
        streams.push_back(make_stream<R>(rng, bits_per_group, s, max_gap));

    sink.reset(s.pretrigger, 1e-8, s.posttrigger);
    std::vector<std::thread> feeders;
    for (std::uint8_t g = 0; g < groups; ++g) {
        feeders.emplace_back([&sink, g, records = streams[g].records]() mutable {
            for (R& r : records)
                sink.append(r, g);
        });
    }
    for (std::thread& feeder : feeders)
        feeder.join();
    EXPECT_TRUE(sink.is_triggered());
    sink.consume_all();

    ASSERT_EQ(log.triggers().size(), 1u);
    const std::int64_t marker = log.triggers().front();
    EXPECT_GE(marker, 0);
    EXPECT_LE(marker, s.pretrigger);
    // Every group's newest record before the trigger is at trigger_time - 1
    // and lands on the marker.
    const std::int64_t start = s.triggered ? s.trigger_time - 1 - marker : 0;
    const std::int64_t limit = s.pretrigger + s.posttrigger;

    const int per_group = n_channels / groups;
    std::int64_t common_end = limit;
    for (std::uint8_t g = 0; g < groups; ++g) {
        const int first = (groups - g - 1) * per_group;
        for (int b = 0; b < per_group; ++b) {
            const channel_timeline expected = expected_channel(streams[g], b, start, limit);
            const channel_timeline actual = read_channel(holder.manager, first + b);
            ASSERT_EQ(actual, expected) << "channel " << first + b << "\nexpected " << describe(expected)
                                        << "\nactual   " << describe(actual);
            common_end = std::min(common_end, expected.end);
        }
    }

    // Every channel then ends with the group that got the least data.
    sink.resize_trs_to_consumed();
    EXPECT_EQ(holder.manager.get_available_samples(), common_end);
    EXPECT_EQ(holder.manager.get_max_samples_count(), common_end);
}

const scenario scenarios[] = {
    // name, triggered, trigger time, pre, post, activity
    // With gaps of 1 to 3 samples the 25000 samples after the trigger take
    // more than one chunk of records, and the 1000-record ring holds about
    // 2000 samples of history.
    {"untriggered", false, 0, 0, 25'000, 0.5},
    {"triggered", true, 8'000, 1'500, 25'000, 0.5},
    {"history shorter than the pre-trigger samples", true, 8'000, 6'000, 25'000, 0.5},
    {"quiet signal", true, 8'000, 1'500, 25'000, 0.02},
    {"busy signal", true, 8'000, 1'500, 25'000, 1.0},
};

std::vector<scenario> scenarios_first(std::size_t count)
{
    return std::vector<scenario>(std::begin(scenarios), std::begin(scenarios) + count);
}

TEST(EndToEndTest, KtRecords)
{
    for (const scenario& s : scenarios)
        run_scenario<kt_record>(8, 8, 3, s, 1);
}

TEST(EndToEndTest, Pe6AndPa2Records)
{
    for (const scenario& s : scenarios)
        run_scenario<pe6_record>(8, 8, 3, s, 2);
}

TEST(EndToEndTest, Rm3Records)
{
    for (const scenario& s : scenarios)
        run_scenario<rm3_record>(16, 16, 3, s, 3);
}

TEST(EndToEndTest, Rm5Records)
{
    for (const scenario& s : scenarios)
        run_scenario<rm5_record>(16, 16, 3, s, 4);
}

TEST(EndToEndTest, Vt7gOneGroup)
{
    for (const scenario& s : scenarios)
        run_scenario<vt7g_record>(18, 18, 3, s, 5);
}

// The signal's activity matters to the groups no more than to one group.
constexpr std::size_t multi_group_scenarios = 3;

TEST(EndToEndTest, Vt7gTwoGroups)
{
    for (const scenario& s : scenarios_first(multi_group_scenarios))
        run_scenario<vt7g_record>(36, 18, 3, s, 6);
}

TEST(EndToEndTest, Vt7gThreeGroups)
{
    for (const scenario& s : scenarios_first(multi_group_scenarios))
        run_scenario<vt7g_record>(54, 18, 3, s, 7);
}

} // namespace

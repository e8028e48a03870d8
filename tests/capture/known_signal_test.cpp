// The emulators' known signal and the shared comparison: a signal played
// through the sink as a device would must read back as expected_channel says.

#include "hw/simulated/known_signal.h"
#include "hw/zelvaro_capture/zelvaro_capture.h"

#include "capture_test_util.h"

#include <gtest/gtest.h>

namespace {

using namespace capture_test;

TEST(KnownSignalTest, LevelsWordsAndChangeSamples)
{
    sim::known_signal signal(3, 100, 10);
    signal.set_level(0, 0, 1);
    signal.set_level(0, 20, 0);
    signal.set_level(1, 5, 1);
    signal.set_level(1, 5, 0); // undone at the same sample: no change left
    signal.set_level(2, 30, 1);
    EXPECT_EQ(signal.changes(0), (sim::known_signal::changes_t{{0, 1}, {20, 0}}));
    EXPECT_EQ(signal.changes(1), (sim::known_signal::changes_t{{0, 0}}));
    EXPECT_EQ(signal.level(0, 19), 1);
    EXPECT_EQ(signal.level(0, 20), 0);
    EXPECT_EQ(signal.word(0), 0b001u);
    EXPECT_EQ(signal.word(30), 0b100u);
    EXPECT_EQ(signal.word(30, 2, 1), 0b1u);
    EXPECT_EQ(signal.change_samples(), (std::vector<std::int64_t>{0, 20, 30}));
    EXPECT_THROW(signal.set_level(0, 10, 1), std::invalid_argument);
}

TEST(KnownSignalTest, PatternIsReproducible)
{
    const auto a = sim::known_signal::pattern(18, 5000, 100, 7);
    const auto b = sim::known_signal::pattern(18, 5000, 100, 7);
    for (std::size_t ch = 0; ch < 18; ++ch) {
        EXPECT_EQ(a.changes(ch), b.changes(ch));
        EXPECT_GT(a.changes(ch).size(), 50u);
    }
}

// A one-group VT7G stream with a record at every change, the first record
// flagged as the trigger (no history), as a device encoder would make it.
TEST(KnownSignalTest, SignalPlayedThroughTheSinkReadsBackAsExpected)
{
    const auto signal = sim::known_signal::pattern(18, 20000, 0, 11);
    store_holder holder(18);
    callback_log log;
    hw::zelvaro_capture<vt7g_record> sink(18, holder.manager, 1000, log.add_trig_fn(), log.log_fn());
    const std::int64_t last = signal.length() - 1;
    sink.reset(0, 1e-8, last);

    std::vector<std::int64_t> samples = signal.change_samples(0, 18);
    if (samples.back() != last)
        samples.push_back(last);
    std::int64_t previous = 0;
    for (std::int64_t at : samples) {
        auto r = record<vt7g_record>(signal.word(at, 0, 18), static_cast<std::uint64_t>(at - previous), true);
        sink.append(r, 0);
        previous = at;
    }
    sink.consume_all();

    for (std::size_t ch = 0; ch < 18; ++ch) {
        const channel_timeline expected = capture_test::expected_channel(signal, ch, 0, last);
        const channel_timeline actual = read_channel(holder.manager, ch);
        ASSERT_EQ(actual, expected) << "channel " << ch << "\nexpected " << describe(expected)
                                    << "\nactual   " << describe(actual);
    }
}

} // namespace

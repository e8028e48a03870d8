#include "features/trs/resizer.h"

#include "allocation_meter.h"
#include "features/trs/store.h"
#include "trs_test_util.h"

#include <QByteArray>
#include <QDataStream>

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <random>
#include <string>

namespace {

using transitions_t = std::vector<std::pair<std::int64_t, int>>;

// Every transition from the first slice on, duplicates included.
transitions_t all_transitions(const trs::store& channel)
{
    trs::iterator cursor(&channel);
    cursor.reset(0, 10.0, 0);
    transitions_t seen;
    trs::tr at = cursor.previous();
    // previous at 0 lands on the last slice at 0: walk back to the first.
    while (!at.first)
        at = cursor.previous();
    seen.emplace_back(at.sample, at.level);
    while (!at.last) {
        at = cursor.next();
        seen.emplace_back(at.sample, at.level);
    }
    return seen;
}

} // namespace

TEST(TrsResizer, CutsACapturedChannelAtTheNewCount)
{
    trs::store channel;
    trs_test::fill(channel, {{100, 1}, {900, 0}});
    channel.set_end(1000, 0);
    trs::resizer::resize_channel(channel, 500, false);
    EXPECT_EQ(all_transitions(channel), (transitions_t{{0, 0}, {100, 1}, {500, 0}}));
    EXPECT_EQ(channel.get_last_sample(), 500);
    EXPECT_FALSE(channel.is_rescaled());
}

TEST(TrsResizer, CutBeforeTheLastTransitionWritesItOnce)
{
    trs::store channel;
    trs_test::fill(channel, {{100, 1}, {300, 0}, {900, 1}});
    channel.set_end(1000, 1);
    trs::resizer::resize_channel(channel, 200, true);
    EXPECT_EQ(all_transitions(channel), (transitions_t{{0, 0}, {100, 1}, {200, 0}}));
    EXPECT_EQ(channel.get_last_sample(), 200);
    EXPECT_TRUE(channel.is_rescaled());
}

TEST(TrsResizer, ConstantChannelGetsAnEndMarkAtTheNewCount)
{
    trs::store channel;
    channel.set_end(1000, 1);
    trs::resizer::resize_channel(channel, 800, false);
    EXPECT_EQ(all_transitions(channel), (transitions_t{{0, 1}, {800, 0}}));
    EXPECT_EQ(channel.get_last_sample(), 800);

    // A capture that started with a change at sample 0 is still constant.
    trs::store from_zero;
    from_zero.add(0, 1);
    from_zero.set_end(1000, 1);
    trs::resizer::resize_channel(from_zero, 800, false);
    trs::iterator cursor(&from_zero);
    cursor.reset(400, 10.0, 0);
    EXPECT_EQ(cursor.previous().level, 1);
    EXPECT_EQ(from_zero.get_last_sample(), 800);
}

TEST(TrsResizer, EndMarkMovesToTheNewCount)
{
    trs::store channel;
    trs_test::fill(channel, {{100, 1}, {1000, 1}});
    trs::resizer::resize_channel(channel, 3000, false);
    EXPECT_EQ(all_transitions(channel), (transitions_t{{0, 0}, {100, 1}, {3000, 1}}));
    EXPECT_EQ(channel.get_last_sample(), 3000);
}

TEST(TrsResizer, ExtendingKeepsEveryTransition)
{
    trs::store channel;
    trs_test::fill(channel, {{100, 1}, {900, 0}});
    channel.set_end(1000, 0);
    trs::resizer::resize_channel(channel, 5000, false);
    EXPECT_EQ(all_transitions(channel), (transitions_t{{0, 0}, {100, 1}, {900, 0}}));
    EXPECT_EQ(channel.get_last_sample(), 5000);
}

TEST(TrsResizer, EmptyChannelBecomesAConstantLowOne)
{
    trs::store channel;
    trs::resizer::resize_channel(channel, 250, false);
    EXPECT_EQ(all_transitions(channel), (transitions_t{{0, 0}}));
    EXPECT_EQ(channel.get_last_sample(), 250);
}

TEST(TrsResizer, ResizesEveryChannel)
{
    std::vector<trs::store> stores(4);
    std::vector<std::mutex> mutexes(4);
    std::vector<trs::channel_store_t> channels;
    for (std::size_t i = 0; i < stores.size(); ++i) {
        trs_test::fill(stores[i], {{10 * (i + 1), 1}, {1000, 0}});
        stores[i].set_end(2000, 0);
        channels.push_back({&mutexes[i], &stores[i]});
    }
    trs::resizer(channels).resize(1500, true);
    for (const trs::store& each : stores) {
        EXPECT_EQ(each.get_last_sample(), 1500);
        EXPECT_TRUE(each.is_rescaled());
    }
}

namespace {

// The channel cut to n samples, built aside from a copy the way the resize
// worked before it rewrote channels in place: what the in-place rewrite must
// give byte for byte.
trs::store rebuilt_aside(const trs::store& channel, std::int64_t n, bool rescaled)
{
    const trs::store copy(channel);
    const std::int64_t copy_last = copy.get_last_sample();
    trs::store result;
    result.set_rescaled(rescaled);
    if (copy.is_empty()) {
        result.set_end(n, 0);
        return result;
    }
    trs::iterator walker(&copy);
    walker.reset(0, 10.0, 0);
    trs::tr t = walker.next();
    bool first = true;
    bool written_at_cut = false;
    std::int64_t s = 0;
    while (!walker.is_last()) {
        s = std::min(t.sample, n);
        if (s != copy_last) {
            if (first)
                result.set_end(s, t.level);
            else
                result.add(static_cast<std::uint64_t>(s), t.level);
            if (s >= n)
                written_at_cut = true;
        }
        first = false;
        if (s >= n)
            break;
        t = walker.next();
    }
    s = std::min(t.sample, n);
    const auto inverse = static_cast<std::uint8_t>((t.level & 1) ^ 1);
    if (s == 0) {
        if (!result.is_empty())
            result.add(0, t.level);
        result.add(static_cast<std::uint64_t>(n), inverse);
    } else if (s != copy_last) {
        if (!written_at_cut)
            result.add(static_cast<std::uint64_t>(s), t.level);
        result.set_end(n, inverse);
    } else {
        result.add(static_cast<std::uint64_t>(n), t.level);
    }
    return result;
}

struct channel_shape
{
    std::string name;
    int transitions;
    std::uint64_t widest_gap; // gaps drawn up to this, 0 included
    bool starts_at_zero;      // a change right at sample 0 (a capture that starts high)
    int end;                  // 0: set_end past the last transition, 1: end mark, 2: set_end on it
};

// A random channel of the given shape, as the capture, the builder or the
// editor leave them.
void build(trs::store& channel, const channel_shape& shape, std::mt19937_64& random)
{
    std::uint64_t sample = 0;
    int level = 1;
    if (shape.starts_at_zero) {
        channel.add(0, level);
        level ^= 1;
        if (random() % 2 == 0) {
            channel.add(0, level);
            level ^= 1;
        }
    }
    for (int i = 0; i < shape.transitions; ++i) {
        // Mostly narrow gaps, now and then a wide one that takes several slices.
        const std::uint64_t gap = random() % 4 == 0 ? random() % (shape.widest_gap + 1) : random() % 70;
        sample += gap;
        channel.add(sample, level);
        level ^= 1;
    }
    if (shape.end == 0)
        channel.set_end(static_cast<std::int64_t>(sample + 1 + random() % 1000),
                        static_cast<std::uint8_t>(level ^ 1));
    else if (shape.end == 1)
        channel.add(sample + 1 + random() % 1000, level);
    else
        channel.set_end(static_cast<std::int64_t>(sample), static_cast<std::uint8_t>(level ^ 1));
}

// The same channel loaded from a block whose chunks start later than the
// store would have opened them: sound, but coded otherwise.
trs::store with_later_chunk_starts(const trs::store& channel, std::uint64_t shift)
{
    QByteArray bytes = trs_test::saved(channel);
    QDataStream in(bytes);
    qint8 version = 0;
    qint64 chunks = 0;
    in >> version >> chunks;
    QByteArray edited;
    QDataStream out(&edited, QIODevice::WriteOnly);
    out << version << chunks;
    for (qint64 c = 0; c < chunks; ++c) {
        qint8 marker = 0;
        qint64 start = 0;
        qint64 count = 0;
        in >> marker >> start >> count;
        QByteArray slices(static_cast<int>(count), '\0');
        in.readRawData(slices.data(), static_cast<int>(count));
        out << marker << (c >= chunks / 2 && c > 0 ? start + static_cast<qint64>(shift) : start) << count;
        out.writeRawData(slices.constData(), slices.size());
    }
    qint64 last = 0;
    in >> last;
    out << last + static_cast<qint64>(shift);
    trs::store loaded;
    QDataStream reading(edited);
    loaded.load(reading);
    return loaded;
}

} // namespace

// The rewrite in place gives exactly the bytes of a channel built aside, on
// channels of every shape cut anywhere: before, on and after any transition,
// at 0 and past the end.
TEST(TrsResizer, InPlaceCutIsByteForByteTheChannelBuiltAside)
{
    const channel_shape shapes[] = {
        {"empty", -1, 0, false, 0},
        {"constant", 0, 0, false, 0},
        {"changes at 0 only", 0, 0, true, 0},
        {"few", 5, 300, false, 0},
        {"few, end mark", 5, 300, false, 1},
        {"few, ends on its last transition", 5, 300, false, 2},
        {"many narrow", 3000, 63, false, 0},
        {"many narrow from 0", 3000, 63, true, 0},
        {"many wide from 0", 3000, std::uint64_t(1) << 40, true, 0},
        {"many wide from 0, end mark", 3000, std::uint64_t(1) << 20, true, 1},
        {"many mixed", 4000, 100000, false, 2},
    };
    std::mt19937_64 random(20240611);
    for (const channel_shape& shape : shapes) {
        for (int round = 0; round < 4; ++round) {
            trs::store built;
            if (shape.transitions >= 0)
                build(built, shape, random);
            const std::int64_t last = built.get_last_sample();
            std::vector<std::int64_t> counts = {0, 1, last, last + 1, last + 12345, last / 2};
            const auto transitions = all_transitions(built);
            for (int pick = 0; pick < 6; ++pick) {
                const std::int64_t sample = transitions[random() % transitions.size()].first;
                counts.insert(counts.end(), {sample, sample + 1, std::max<std::int64_t>(sample - 1, 0)});
            }
            for (const bool loaded_otherwise : {false, true}) {
                if (loaded_otherwise && built.size_bytes() < 1000)
                    continue;
                const trs::store source = loaded_otherwise ? with_later_chunk_starts(built, 777) : built;
                for (const std::int64_t n : counts) {
                    SCOPED_TRACE(shape.name + (loaded_otherwise ? ", loaded" : "") + ", cut at " +
                                 std::to_string(n) + ", round " + std::to_string(round));
                    const bool rescaled = n % 2 == 0;
                    const trs::store expected = rebuilt_aside(source, n, rescaled);
                    trs::store channel(source);
                    trs::resizer::resize_channel(channel, n, rescaled);
                    ASSERT_EQ(trs_test::saved(channel), trs_test::saved(expected));
                    EXPECT_EQ(channel.get_end_state(), expected.get_end_state());
                    EXPECT_EQ(channel.is_rescaled(), rescaled);
                    EXPECT_EQ(channel.is_empty(), expected.is_empty());
                    // Appending goes on as on the channel built aside.
                    channel.add(static_cast<std::uint64_t>(n) + 5000, 1);
                    trs::store expected_grown(expected);
                    expected_grown.add(static_cast<std::uint64_t>(n) + 5000, 1);
                    ASSERT_EQ(trs_test::saved(channel), trs_test::saved(expected_grown));
                }
            }
        }
    }
}

// The end mark of a channel that fills its chunks exactly moves so far that
// the rewritten channel needs one chunk more than it had.
TEST(TrsResizer, RewriteThatOutgrowsTheChannelOpensAChunk)
{
    trs::store channel;
    // One slice each: the bare level byte, 498 changes, the end mark.
    for (std::uint64_t k = 1; k <= 498; ++k)
        channel.add(std::min<std::uint64_t>(k, 60), static_cast<int>(k & 1));
    channel.add(61, 1);
    ASSERT_EQ(channel.size_bytes(), 500u);
    const trs::store expected = rebuilt_aside(channel, 1000000, true);
    trs::resizer::resize_channel(channel, 1000000, true);
    EXPECT_EQ(channel.size_bytes(), 503u);
    EXPECT_EQ(channel.get_chunk_start(1), 1000000u);
    EXPECT_EQ(trs_test::saved(channel), trs_test::saved(expected));
}

// A resize after a capture must not need the memory of a second (or third)
// copy of the channels: it rewrites them where they are.
TEST(TrsResizer, CutsInPlaceWithoutCopyingTheChannels)
{
    constexpr std::size_t channels_count = 4;
    std::vector<trs::store> stores(channels_count);
    std::vector<std::mutex> mutexes(channels_count);
    std::vector<trs::channel_store_t> channels;
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < channels_count; ++i) {
        // A channel that starts high at sample 0 is coded anew, one slice
        // earlier: the case where the rewrite runs ahead of the old slices.
        if (i % 2 == 1)
            stores[i].add(0, 1);
        std::vector<trs::transition> transitions;
        for (std::uint64_t k = 1; k <= 400000; ++k)
            transitions.push_back({k * 100 + i, static_cast<std::uint8_t>((k + i) & 1)});
        stores[i].add_batch(transitions.data(), transitions.size());
        stores[i].set_end(40000100, 0);
        total += stores[i].size_bytes();
        channels.push_back({&mutexes[i], &stores[i]});
    }
    std::vector<trs::store> expected;
    for (const trs::store& each : stores)
        expected.push_back(rebuilt_aside(each, 30000000, false));

    std::size_t allocated = 0;
    {
        allocation_meter meter;
        trs::resizer(channels).resize(30000000, false);
        allocated = meter.bytes();
    }
    EXPECT_LT(allocated, total / 4) << "of " << total << " bytes of channels";
    for (std::size_t i = 0; i < channels_count; ++i)
        EXPECT_EQ(trs_test::saved(stores[i]), trs_test::saved(expected[i])) << "channel " << i;
}

// The sink's conversion (changed bits a word at a time, channels shared out
// over threads) against a plain walk of every record and every channel that
// writes a second store one transition at a time.

#include "hw/zelvaro_capture/zelvaro_capture.h"

#include "capture_test_util.h"
#include "features/trs/store.h"

#include <gtest/gtest.h>

#include <random>

namespace conversion_reference {

using namespace capture_test;

// mixed: dense and sparse stretches in turn, of 1 to 150 records, so that
// both the busy and the quiet ways of converting meet in one chunk.
enum class activity { dense, sparse, mixed };

// A capture to convert: how busy it is and where its sample limit cuts it.

template <typename R>
std::vector<R> random_records(std::size_t count, int channels, activity level, std::uint64_t seed)
{
    std::mt19937_64 rng(seed);
    const std::uint64_t mask = channels >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << channels) - 1;
    std::vector<R> records;
    std::uint64_t word = rng() & mask;
    // Triggers on its first record: no history, the capture starts there.
    records.push_back(record<R>(word, 0, true));
    bool dense = level != activity::sparse;
    std::size_t stretch_left = 1 + rng() % 150;
    for (std::size_t i = 1; i < count; ++i) {
        if (level == activity::mixed && --stretch_left == 0) {
            dense = !dense;
            stretch_left = 1 + rng() % 150;
        }
        if (dense) {
            // Now and then a record at the sample of the one before it, as
            // after the record that reaches the sample limit.
            word ^= rng() & mask;
            records.push_back(record<R>(word, rng() % 4));
        } else {
            // Now and then a record that changes nothing, and long gaps.
            if (rng() % 5 != 0)
                word ^= std::uint64_t{1} << (rng() % channels);
            records.push_back(record<R>(word, 1 + rng() % 5000));
        }
    }
    return records;
}

// The plain reference: every channel of the group walked record by record.
template <typename R>
void convert_plainly(const std::vector<R>& records, std::int64_t limit, std::uint64_t first_channel,
                     int channels, trs::manager& reference)
{
    for (int bit = 0; bit < channels; ++bit) {
        trs::store& store = *reference.get_channel_store(first_channel + bit).transitions;
        std::int64_t position = 0;
        int level = 0;
        for (const R& r : records) {
            if (position >= limit)
                break;
            position = std::min<std::int64_t>(position + r.delay, limit);
            const int now = int((std::uint64_t(r.word) >> bit) & 1);
            if (now != level)
                store.add(std::uint64_t(position), now);
            level = now;
        }
        store.set_end(position, std::uint8_t(level));
    }
}

struct conversion_case
{
    const char* name;
    activity level;
    std::int64_t posttrigger; // cuts the capture inside a record when small
};

template <typename R>
void compare_with_reference(std::uint8_t n_channels, int bits_per_record)
{
    const conversion_case cases[] = {
        {"dense", activity::dense, std::int64_t{1} << 40},
        {"sparse", activity::sparse, std::int64_t{1} << 40},
        {"dense, cut inside a record", activity::dense, 31'337},
        {"sparse, cut inside a record", activity::sparse, 12'345'678},
        {"dense and sparse in turn", activity::mixed, std::int64_t{1} << 40},
        {"dense and sparse in turn, cut inside a record", activity::mixed, 3'000'000},
    };
    for (const conversion_case& s : cases) {
        for (unsigned threads : {1u, 3u, 64u}) {
            SCOPED_TRACE(testing::Message() << s.name << ", " << threads << " conversion threads");
            store_holder sunk(n_channels);
            store_holder reference(n_channels);
            callback_log log;
            hw::zelvaro_capture<R> sink(n_channels, sunk.manager, 1000, log.add_trig_fn(), log.log_fn(),
                                        threads);
            sink.reset(0, 1e-6, s.posttrigger);
            reference.manager.reset(1e-6, trs::manager::all_channels);
            const int groups = sink.groups_count();
            for (int g = 0; g < groups; ++g) {
                // Lengths that end each group at another point of its chunks.
                const std::size_t count = 25'003 + 7'919 * std::size_t(g);
                const auto records = random_records<R>(count, bits_per_record, s.level, 17 * g + threads);
                for (R r : records)
                    sink.append(r, std::uint8_t(g));
                convert_plainly(records, s.posttrigger, std::uint64_t(groups - g - 1) * bits_per_record,
                                bits_per_record, reference.manager);
            }
            sink.consume_all();
            for (std::uint64_t ch = 0; ch < n_channels; ++ch) {
                const channel_timeline got = read_channel(sunk.manager, ch);
                const channel_timeline want = read_channel(reference.manager, ch);
                ASSERT_EQ(got.changes.size(), want.changes.size()) << "channel " << ch;
                ASSERT_TRUE(got == want) << "channel " << ch;
                // Byte for byte, as add() of each transition would leave it.
                const trs::store& a = *sunk.manager.get_channel_store(ch).transitions;
                const trs::store& b = *reference.manager.get_channel_store(ch).transitions;
                ASSERT_EQ(a.size_bytes(), b.size_bytes()) << "channel " << ch;
            }
        }
    }
}

TEST(ConversionReferenceTest, Vt7gThreeGroupsMatchThePlainWalk)
{
    compare_with_reference<vt7g_record>(54, 18);
}

TEST(ConversionReferenceTest, Rm5OneGroupMatchesThePlainWalk)
{
    compare_with_reference<rm5_record>(16, 16);
}

TEST(ConversionReferenceTest, Pe6EightChannelsMatchThePlainWalk)
{
    compare_with_reference<pe6_record>(8, 8);
}

// The other channel counts and record widths the families use, and counts
// that end inside a byte of the channel word (the conversion takes the
// channels eight at a time).
TEST(ConversionReferenceTest, EveryRecordWidthAndChannelCountMatchesThePlainWalk)
{
    for (const int channels : {1, 4, 8}) {
        SCOPED_TRACE(testing::Message() << "8-bit words and delays, " << channels << " channels");
        compare_with_reference<kt_record>(std::uint8_t(channels), channels);
    }
    for (const int channels : {9, 16}) {
        SCOPED_TRACE(testing::Message() << "16-bit words, 8-bit delays, " << channels << " channels");
        compare_with_reference<rm3_record>(std::uint8_t(channels), channels);
    }
    for (const int channels : {18, 36}) {
        SCOPED_TRACE(testing::Message() << "64-bit words, " << channels << " channels");
        compare_with_reference<vt7g_record>(std::uint8_t(channels), 18);
    }
}

// The second capture fills the memory of the first, bigger one: same
// content as the plain walk, and what it did not fill is freed at its end.
TEST(ConversionReferenceTest, ASecondCaptureRefillsTheMemoryOfTheFirst)
{
    store_holder sunk(16);
    callback_log log;
    hw::zelvaro_capture<rm5_record> sink(16, sunk.manager, 1000, log.add_trig_fn(), log.log_fn(), 2);
    for (std::size_t count : {60'000u, 20'000u}) {
        SCOPED_TRACE(count);
        sink.reset(0, 1e-6, std::int64_t{1} << 40);
        const auto records = random_records<rm5_record>(count, 16, activity::dense, count);
        for (rm5_record r : records)
            sink.append(r, 0);
        sink.consume_all();
        store_holder reference(16);
        reference.manager.reset(1e-6, trs::manager::all_channels);
        convert_plainly(records, std::int64_t{1} << 40, 0, 16, reference.manager);
        for (std::uint64_t ch = 0; ch < 16; ++ch) {
            ASSERT_TRUE(read_channel(sunk.manager, ch) == read_channel(reference.manager, ch))
                << "channel " << ch;
            EXPECT_EQ(sunk.manager.get_channel_store(ch).transitions->spare_bytes(), 0u) << "channel " << ch;
        }
    }
}

} // namespace conversion_reference

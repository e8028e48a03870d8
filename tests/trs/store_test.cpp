/*
 * Checks how a trs::store codes transitions into slices, splits them into chunks and carries them
 * through copy, save and load. A slice is one byte: bit 0 says that the transition goes on in the
 * next slice, bit 1 holds the level, and the upper six bits hold a group of the offset from the
 * chunk start, lowest group first. Tests compare raw slices, read a saved block field by field, or
 * build blocks by hand with block_writer and load them. Where an add or load must be refused, the
 * bytes are taken beforehand and compared afterwards.
 */
#include "features/trs/store.h"

#include "trs_test_util.h"

#include <QBuffer>
#include <QByteArray>
#include <QDataStream>

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>
#include <string>

using trs_test::slices;

namespace {

using bytes_t = std::vector<std::uint8_t>;

// Takes `head` by value, so an expression such as `before + bytes_t{...}` leaves the left operand
// as it was for later comparisons.
bytes_t operator+(bytes_t head, const bytes_t& tail)
{
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

// Appends transitions at sample 0 until the store holds `count` slices: each
// costs one slice, the first two (bare level byte included).
void fill_slices(trs::store& channel, std::size_t count)
{
    // The level flips on each add, starting at 1, so an empty store first gets the bare level 0
    // and a transition to 1: two slices for one add. A count of 499 thus takes 498 adds and ends
    // at level 0. On an empty store a count of 1 would end at two slices.
    for (int level = 1; channel.size_bytes() < count; level ^= 1)
        channel.add(0, level);
}

// Writes a store block by hand.
struct block_writer
{
    // `bytes` has to be declared before `out`, which keeps a pointer to it: members are
    // initialised in declaration order. The calls return a reference to the writer, so a chain on
    // a temporary can end in `.bytes`, whose copy outlives the writer.
    QByteArray bytes;
    QDataStream out{&bytes, QIODevice::WriteOnly};

    block_writer& header(qint8 version, qint64 chunks)
    {
        out << version << chunks;
        return *this;
    }
    block_writer& piece(qint64 start, qint64 count, qint8 marker = 1)
    {
        // The count is written as given, even when negative; the loop then adds no slices, which
        // leaves a header whose count does not match its data.
        out << marker << start << count;
        // 0x04 is a complete one-slice transition: offset 1, level 0, no continuation.
        for (qint64 i = 0; i < count; ++i)
            out << qint8(0x04);
        return *this;
    }
    // A chunk holding the given slices.
    block_writer& coded(qint64 start, const bytes_t& slices)
    {
        out << qint8(1) << start << static_cast<qint64>(slices.size());
        for (std::uint8_t slice : slices)
            out << static_cast<qint8>(slice);
        return *this;
    }
    block_writer& last_sample(qint64 sample)
    {
        out << sample;
        return *this;
    }
};

// Gives the message of a refused load, or an empty string when the load went through. Only
// std::runtime_error is caught: an std::out_of_range, for instance, is a logic_error, so it leaves
// this function and fails the test.
std::string load_error(const QByteArray& bytes, trs::store& channel)
{
    QDataStream in(bytes);
    try {
        channel.load(in);
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "";
}

} // namespace

TEST(TrsStore, EmptyStoreHasOneChunkAtZeroAndNoBytes)
{
    trs::store channel;
    EXPECT_TRUE(channel.is_empty());
    EXPECT_EQ(channel.size_bytes(), 0u);
    // Chunk 0 exists even without slices, while any index past the last chunk or slice throws.
    // trs_test::slices depends on those std::out_of_range exceptions to end its two loops.
    EXPECT_EQ(channel.get_chunk_start(0), 0u);
    EXPECT_THROW(channel.get_chunk_start(1), std::out_of_range);
    EXPECT_THROW(channel.get_byte(0, 0), std::out_of_range);
    EXPECT_FALSE(channel.is_rescaled());
}

TEST(TrsStore, AddWritesBareLevelThenOffsetFromChunkStart)
{
    trs::store channel;
    channel.add(100, 1);
    // The bare level 0x00 is the level before the first transition. Offset 100 is 1 * 64 + 36: the
    // low group gives 36 << 2, plus 2 for level 1 and 1 for the continuation, which is 0x93. The
    // high group gives 1 << 2 plus 2, which is 0x06.
    EXPECT_EQ(slices(channel), (bytes_t{0x00, 0x93, 0x06}));
    // 103 is coded from the chunk start, not from the previous transition.
    channel.add(103, 0);
    // 103 is 1 * 64 + 39, so the slices are (39 << 2) + 1 = 0x9D and 1 << 2 = 0x04, both with the
    // level bit at 0.
    EXPECT_EQ(slices(channel), (bytes_t{0x00, 0x93, 0x06, 0x9D, 0x04}));
    EXPECT_FALSE(channel.is_empty());
    EXPECT_EQ(channel.get_last_sample(), 103);
    EXPECT_EQ(channel.get_end_state(), (trs::tr{0, 103, false, false}));
}

TEST(TrsStore, SetEndWritesOnlyOnAnEmptyStore)
{
    trs::store channel;
    channel.set_end(5000, 1);
    // With no transition to carry the level, the end level itself becomes the bare slice: 0x02 is
    // level 1 with an empty group. The end sample 5000 is kept outside the slices.
    EXPECT_EQ(slices(channel), (bytes_t{0x02}));
    EXPECT_EQ(channel.get_end_state(), (trs::tr{1, 5000, false, false}));

    trs::store filled;
    filled.add(100, 1);
    filled.set_end(7000, 0);
    // On a store with transitions, set_end moves the end state only. The slices still end at level
    // 1 although the end state now says 0.
    EXPECT_EQ(slices(filled), (bytes_t{0x00, 0x93, 0x06}));
    EXPECT_EQ(filled.get_end_state(), (trs::tr{0, 7000, false, false}));
}

TEST(TrsStore, ChunksHoldFiveHundredBytesEach)
{
    trs::store channel;
    fill_slices(channel, 1234);
    ASSERT_EQ(channel.size_bytes(), 1234u);

    QDataStream in(trs_test::saved(channel));
    qint8 version = 0;
    qint64 chunks = 0;
    in >> version >> chunks;
    EXPECT_EQ(version, 2);
    ASSERT_EQ(chunks, 3);
    // 1234 slices split into 500 + 500 + 234: a chunk is filled before the next one opens, so only
    // the last may be short.
    for (qint64 expected : {500, 500, 234}) {
        qint8 marker = 0;
        qint64 start = 0;
        qint64 count = 0;
        in >> marker >> start >> count;
        EXPECT_EQ(marker, 1);
        EXPECT_EQ(count, expected);
        // Steps over the slices so that the next read starts at the following chunk's marker.
        in.skipRawData(static_cast<int>(count));
    }
}

TEST(TrsStore, TransitionStraddlingAChunkDecodesFromItsFirstChunk)
{
    trs::store channel;
    fill_slices(channel, 499);
    // 10000 needs three slices: the first completes chunk 0, the other two open
    // chunk 1, which starts at 10000.
    channel.add(10000, 1);
    channel.add(10005, 0);
    EXPECT_EQ(channel.size_bytes(), 499u + 3u + 1u);
    EXPECT_EQ(channel.get_chunk_start(1), 10000u);
    EXPECT_EQ(channel.get_byte(1, 2), 0x14); // offset 5 from chunk 1, level 0

    trs::iterator cursor(&channel);
    // Starting at sample 1 puts the transitions at 0 behind the cursor, so the first step forward
    // must put together the one split over both chunks. The call to previous() below has to cross
    // the same boundary backwards.
    cursor.reset(1, 10.0, 0);
    const trs::tr straddling = cursor.next();
    EXPECT_EQ(straddling.sample, 10000);
    EXPECT_EQ(straddling.level, 1);
    const trs::tr after = cursor.next();
    EXPECT_EQ(after.sample, 10005);
    EXPECT_EQ(after.level, 0);
    EXPECT_TRUE(after.last);
    EXPECT_EQ(cursor.previous().sample, 10000);
}

// A second writer of a channel can come with samples before the newest
// chunk, which cannot be coded: such a transition is refused and the store
// stays as it was, ready for what the channel's writer adds next.
TEST(TrsStore, AddBeforeTheNewestChunkIsRefusedAndChangesNothing)
{
    // 9999 is the nearest sample below the chunk start 10000 and 0 the farthest. Offsets are
    // unsigned groups counted from that start, so neither can be expressed.
    for (const std::uint64_t sample : {std::uint64_t{9999}, std::uint64_t{0}}) {
        SCOPED_TRACE(sample);
        trs::store channel;
        fill_slices(channel, 499);
        channel.add(10000, 1); // opens a chunk at 10000
        channel.add(10005, 0);
        channel.set_end(10500, 0);
        const bytes_t before = slices(channel);

        EXPECT_THROW(channel.add(sample, 1), std::invalid_argument);
        EXPECT_EQ(slices(channel), before);
        EXPECT_EQ(channel.get_end_state(), (trs::tr{0, 10500, false, false}));

        channel.add(10500, 1);
        // The refused add must not have moved the chunk start: 10500 is coded as offset 500 from
        // 10000. 500 is 7 * 64 + 52, which gives (52 << 2) + 3 = 0xD3 and (7 << 2) + 2 = 0x1E.
        EXPECT_EQ(slices(channel), (before + bytes_t{0xD3, 0x1E}));
        QDataStream in(trs_test::saved(channel));
        trs::store reloaded;
        EXPECT_NO_THROW(reloaded.load(in));
    }
}

TEST(TrsStore, ClearLeavesAnEmptyStoreAndDropsTheRescaledFlag)
{
    trs::store channel;
    channel.add(100, 1);
    channel.set_rescaled(true);
    channel.clear();
    EXPECT_TRUE(channel.is_empty());
    EXPECT_FALSE(channel.is_rescaled());
    EXPECT_EQ(channel.get_last_sample(), 0);
    EXPECT_EQ(channel.size_bytes(), 0u);
    channel.add(50, 1);
    // The bare level is written again, as in a new store, and 50 is counted from 0: (50 << 2) + 2
    // = 0xCA.
    EXPECT_EQ(slices(channel), (bytes_t{0x00, 0xCA}));
}

TEST(TrsStore, CopyIsDeepAndKeepsFlags)
{
    trs::store channel;
    fill_slices(channel, 700);
    channel.set_rescaled(true);
    trs::store copy(channel);
    // Adding to the source after the copy shows that the two share no chunks: the copy must stay
    // at 700 slices.
    channel.add(1000, 1);
    EXPECT_EQ(copy.size_bytes(), 700u);
    EXPECT_TRUE(copy.is_rescaled());
    trs::store assigned;
    assigned = channel;
    EXPECT_EQ(slices(assigned), slices(channel));
    EXPECT_EQ(assigned.get_last_sample(), 1000);
}

TEST(TrsStore, StreamRoundTripsByteForByte)
{
    trs::store channel;
    fill_slices(channel, 600);
    channel.add(123456789, 1);
    channel.set_end(200000000, 1);

    const QByteArray bytes = trs_test::saved(channel);
    // version, chunk count, two chunk headers, the slices, the last sample
    EXPECT_EQ(bytes.size(), 1 + 8 + 2 * 17 + static_cast<int>(channel.size_bytes()) + 8);

    trs::store loaded;
    QDataStream in(bytes);
    loaded.load(in);
    EXPECT_EQ(slices(loaded), slices(channel));
    EXPECT_EQ(loaded.get_last_sample(), 200000000);
    EXPECT_EQ(loaded.get_chunk_start(1), channel.get_chunk_start(1));
    EXPECT_FALSE(loaded.is_empty());
    EXPECT_EQ(trs_test::saved(loaded), bytes);

    // Appending goes on from the loaded newest chunk.
    loaded.add(200000001, 0);
    // The same add on both stores gives equal slices only if load also restored the start of the
    // newest chunk, since the offset is counted from it.
    channel.add(200000001, 0);
    EXPECT_EQ(slices(loaded), slices(channel));
}

TEST(TrsStore, EmptyStoreRoundTripsAsEmpty)
{
    trs::store loaded;
    // Gives the store content first, so the test also shows that load replaces what was there
    // rather than adding to it.
    loaded.add(100, 1);
    QDataStream in(trs_test::saved(trs::store()));
    loaded.load(in);
    EXPECT_TRUE(loaded.is_empty());
    EXPECT_EQ(loaded.size_bytes(), 0u);
}

TEST(TrsStore, LoadRefusesBadBlocksAndKeepsTheStore)
{
    struct bad_block
    {
        const char* name;
        QByteArray bytes;
        const char* error;
    };
    // Each block breaks one rule of the layout. The announced chunk count of 2^40 must be refused
    // although a single chunk follows, and the truncated block keeps two of its three slices. A
    // marker other than 1 has its own message, "unknown stream".
    const bad_block cases[] = {
        {"version 3", block_writer().header(3, 1).piece(0, 2).last_sample(9).bytes, "invalid stream"},
        {"chunk marker 0", block_writer().header(2, 1).piece(0, 2, 0).last_sample(9).bytes, "unknown stream"},
        {"no chunk", block_writer().header(2, 0).last_sample(9).bytes, "invalid stream"},
        {"chunk over 500 bytes", block_writer().header(2, 1).piece(0, 501).last_sample(9).bytes,
         "invalid stream"},
        {"short chunk before the last",
         block_writer().header(2, 2).piece(0, 499).piece(10, 1).last_sample(9).bytes, "invalid stream"},
        {"negative byte count", block_writer().header(2, 1).piece(0, -1).last_sample(9).bytes,
         "invalid stream"},
        {"chunk count beyond the data",
         block_writer().header(2, qint64(1) << 40).piece(0, 2).last_sample(9).bytes, "invalid stream"},
        {"truncated bytes", block_writer().header(2, 1).piece(0, 3).bytes.left(1 + 8 + 17 + 2),
         "invalid stream"},
        {"missing last sample", block_writer().header(2, 1).piece(0, 2).bytes, "invalid stream"},
    };
    for (const bad_block& bad : cases) {
        SCOPED_TRACE(bad.name);
        trs::store channel;
        channel.add(100, 1);
        const auto before = slices(channel);
        EXPECT_EQ(load_error(bad.bytes, channel), bad.error);
        EXPECT_EQ(slices(channel), before);
        EXPECT_EQ(channel.get_last_sample(), 100);
    }
}

TEST(TrsStore, LoadTakesFullChunksAndAShortLastOne)
{
    trs::store channel;
    const QByteArray bytes = block_writer().header(2, 2).piece(0, 500).piece(7, 3).last_sample(42).bytes;
    EXPECT_EQ(load_error(bytes, channel), "");
    EXPECT_EQ(channel.size_bytes(), 503u);
    // A chunk start is taken from the stream: 7 is accepted because the transitions before it,
    // coded as 0x04 from start 0, lie at sample 1.
    EXPECT_EQ(channel.get_chunk_start(1), 7u);
    EXPECT_EQ(channel.get_last_sample(), 42);
}

namespace {

// 500 slices: the bare level byte, then transitions at 10 (one slice each).
bytes_t full_chunk_at_ten()
{
    // 0x28 is 10 << 2: offset 10, level 0, no continuation. Repeating a sample and a level is
    // accepted by load; only going back in samples is not.
    bytes_t slices(500, 0x28);
    slices[0] = 0x00;
    return slices;
}

} // namespace

// Blocks whose sizes and counts are right but whose slices a writer never
// produces: loading one used to succeed, and stepping back over it later
// threw out of the reader (ending a script thread with it).
TEST(TrsStore, LoadRefusesDamagedSlicesAndKeepsTheStore)
{
    const bytes_t eleven_groups(10, 0xFD); // ten continued groups of 63
    // Ten groups of 63 fill bits 0 to 59. The eleventh group starts at bit 60, and 16 << 60 is
    // 2^64, one more than 64 bits can hold.
    bytes_t offset_too_wide(11, 0xFD);
    offset_too_wide.back() = 0x40; // an eleventh group of 16: past 64 bits
    bytes_t twelve_slices(12, 0xFD);
    // 0x01 is an empty group that continues, so the twelfth slice would add its group at bit 66.
    twelve_slices[10] = 0x01;
    twelve_slices[11] = 0x04;
    struct damaged
    {
        const char* name;
        QByteArray bytes;
    };
    // In the cases that go back, 0x28 then 0x14 means sample 10 then 5, and a second chunk
    // starting at 5 codes 5 after the 10 of the first. For the largest sample, a start of max - 2
    // plus an offset of 5 ends 3 beyond the range.
    const damaged cases[] = {
        {"first slice continues", block_writer().header(2, 1).coded(0, {0x01, 0x04}).last_sample(9).bytes},
        {"first slice continues into the next chunk",
         block_writer().header(2, 2).coded(0, bytes_t(500, 0x01)).coded(0, {0x04}).last_sample(9).bytes},
        {"last transition cut short",
         block_writer().header(2, 1).coded(0, {0x00, 0x93}).last_sample(9).bytes},
        {"last chunk ends inside a transition",
         block_writer().header(2, 2).coded(0, full_chunk_at_ten()).coded(10, {0x05}).last_sample(20).bytes},
        {"sample goes back", block_writer().header(2, 1).coded(0, {0x00, 0x28, 0x14}).last_sample(10).bytes},
        {"sample goes back across chunks",
         block_writer().header(2, 2).coded(0, full_chunk_at_ten()).coded(5, {0x00}).last_sample(10).bytes},
        {"offset past 64 bits",
         block_writer().header(2, 1).coded(0, bytes_t{0x00} + offset_too_wide).last_sample(9).bytes},
        {"transition of twelve slices",
         block_writer().header(2, 1).coded(0, bytes_t{0x00} + twelve_slices).last_sample(9).bytes},
        {"sample past the largest", block_writer()
                                        .header(2, 1)
                                        .coded(std::numeric_limits<qint64>::max() - 2, {0x00, 0x14})
                                        .last_sample(9)
                                        .bytes},
        {"negative chunk start", block_writer().header(2, 1).coded(-1, {0x00}).last_sample(9).bytes},
    };
    for (const damaged& bad : cases) {
        SCOPED_TRACE(bad.name);
        trs::store channel;
        trs_test::fill(channel, {{100, 1}, {150, 0}});
        channel.set_end(200, 0);
        // Compares the saved stream rather than the slices alone, so a refused load that changed a
        // chunk start or the last sample would show as well.
        const QByteArray before = trs_test::saved(channel);
        EXPECT_EQ(load_error(bad.bytes, channel), "invalid stream");
        EXPECT_EQ(trs_test::saved(channel), before);
        EXPECT_EQ(channel.get_end_state(), (trs::tr{0, 200, false, false}));

        // Stepping back to the first transition and once more answers it.
        trs::iterator cursor(&channel);
        cursor.reset(1000, 10.0, 0);
        EXPECT_EQ(cursor.previous().sample, 150);
        EXPECT_EQ(cursor.previous().sample, 100);
        EXPECT_EQ(cursor.previous(), (trs::tr{0, 0, true, false}));
        EXPECT_EQ(cursor.previous(), (trs::tr{0, 0, true, false}));
    }
}

// What a writer does produce loads: a transition continued from the end of
// one chunk into the next, chunks that start later than the transitions
// before them, the largest offset.
TEST(TrsStore, LoadTakesEverySoundCoding)
{
    bytes_t straddling = full_chunk_at_ten();
    // The first slice gives an empty low group and the 0x06 in the next chunk adds 1 << 6, so the
    // sample is 64, counted from the first chunk's start 0. The level 1 comes from the final
    // slice.
    straddling.back() = 0x01; // continued into the next chunk
    bytes_t widest(10, 0xFD);
    // Ten groups of 63 give 2^60 - 1, and 0x1C adds 7 << 60: together 2^63 - 1, the largest
    // std::int64_t.
    widest.push_back(0x1C); // an eleventh group of 7: the largest sample
    struct sound
    {
        const char* name;
        QByteArray bytes;
        trs::tr last; // the last transition
    };
    const sound cases[] = {
        {"continued across chunks",
         block_writer().header(2, 2).coded(0, straddling).coded(64, {0x06}).last_sample(70).bytes,
         trs::tr{1, 64, false, true}},
        {"chunk starting after the transitions before it",
         block_writer().header(2, 2).coded(0, full_chunk_at_ten()).coded(500, {0x06}).last_sample(501).bytes,
         trs::tr{1, 501, false, true}},
        {"widest offset from chunk start 0",
         block_writer().header(2, 1).coded(0, bytes_t{0x00} + widest).last_sample(9).bytes,
         trs::tr{0, std::numeric_limits<std::int64_t>::max(), false, true}},
    };
    for (const sound& good : cases) {
        SCOPED_TRACE(good.name);
        trs::store channel;
        ASSERT_EQ(load_error(good.bytes, channel), "");
        trs::iterator cursor(&channel);
        cursor.reset(0, 10.0, 0);
        trs::tr at = cursor.next();
        // Relies on each block holding at least one transition, because only a transition marked
        // `last` ends the loop. The stored last sample of 9 in the widest case is below its
        // transition, and load accepts that.
        while (!at.last)
            at = cursor.next();
        EXPECT_EQ(at, good.last);
        EXPECT_EQ(channel.get_end_state().level, good.last.level);
    }
}

// The stream does not carry the level a channel ends at: the last transition
// gives it back, so that a reloaded channel ends where it was saved.
TEST(TrsStore, LoadRestoresTheEndLevelFromTheLastTransition)
{
    struct ending
    {
        const char* name;
        std::vector<std::pair<std::uint64_t, int>> transitions;
        std::int64_t end;
        std::uint8_t level;
    };
    // "constant high" has no transition, so its level comes back from the bare slice that set_end
    // writes. In the far case 2^50 needs 51 bits, hence nine slices, and the next transition needs
    // nine again because it too is counted from chunk start 0.
    const ending cases[] = {
        {"high", {{100, 1}}, 5000, 1},
        {"low", {{100, 1}, {200, 0}}, 5000, 0},
        {"constant high", {}, 5000, 1},
        {"far transition, many slices",
         {{100, 1}, {std::uint64_t(1) << 50, 0}, {(std::uint64_t(1) << 50) + 9, 1}},
         std::int64_t(1) << 51,
         1},
    };
    for (const ending& each : cases) {
        SCOPED_TRACE(each.name);
        trs::store channel;
        trs_test::fill(channel, each.transitions);
        channel.set_end(each.end, each.level);
        trs::store loaded;
        QDataStream in(trs_test::saved(channel));
        loaded.load(in);
        EXPECT_EQ(loaded.get_end_state(), channel.get_end_state());
    }

    // A transition straddling two chunks ends the channel.
    trs::store straddled;
    fill_slices(straddled, 499);
    straddled.add(10000, 1);
    trs::store loaded;
    QDataStream in(trs_test::saved(straddled));
    loaded.load(in);
    // No set_end was called, so the end is the last transition itself, whose slices lie in both
    // chunks.
    EXPECT_EQ(loaded.get_end_state(), (trs::tr{1, 10000, false, false}));

    // An empty block leaves the level low.
    loaded.set_end(10, 1);
    QDataStream empty(trs_test::saved(trs::store()));
    loaded.load(empty);
    EXPECT_EQ(loaded.get_end_state(), (trs::tr{0, 0, false, false}));
}

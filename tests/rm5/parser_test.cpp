// The RM5 buffer parser: 16-byte device records into capture records.

#include "hw/exception.h"
#include "hw/rm5/internal/buffer_parser.h"
#include "hw/simulated/rm5/rm5_device.h"

#include <gtest/gtest.h>

#include <array>

namespace {

using bytes = std::vector<std::uint8_t>;
using record_t = rm5::buffer_parser::record_t;

// The fields of a parsed record that the tests compare. The delay is the distance in samples from
// the record before, so adding up delays gives sample positions.
struct received
{
    std::uint16_t word;
    std::uint32_t delay;
    bool trigger;
    bool operator==(const received& o) const
    {
        return word == o.word && delay == o.delay && trigger == o.trigger;
    }
};

// A record of twelve equal slots.
bytes record_of(std::uint16_t slot, std::uint8_t last_byte)
{
    // Bit b of slot k lies at bit 10 * k + b, lowest bit of each byte first. Twelve slots of 10
    // bits fill bytes 0 to 14 and leave byte 15 for last_byte. Bit 9 of slot 1, for example, is
    // bit 19: byte 2, bit 3.
    bytes r(16, 0);
    for (unsigned k = 0; k < 12; ++k)
        for (unsigned b = 0; b < 10; ++b)
            if ((slot >> b) & 1u)
                r[(10 * k + b) / 8] =
                    static_cast<std::uint8_t>(r[(10 * k + b) / 8] | 1u << ((10 * k + b) % 8));
    r[15] = last_byte;
    return r;
}

class Rm5Parser : public ::testing::Test
{
protected:
    void feed(const bytes& b) { parser.parse(b); }
    // Two records: the 13 slots of the warm-up and 11 more.
    void warm_up()
    {
        // The 11 slots that get through are thrown away, so a test sees nothing but the records it
        // feeds itself.
        feed(record_of(0, 0x80));
        feed(record_of(0, 0x80));
        out.clear();
    }

    std::vector<received> out;
    rm5::buffer_parser parser{[this](record_t& r) { out.push_back({r.word, r.delay, r.is_trigger != 0}); }};
};

// One record of 12 slots is swallowed whole; the second loses its first slot and hands on the
// other 11.
TEST_F(Rm5Parser, WarmUpDropsThirteenSlots)
{
    feed(record_of(0x1FF, 0x80));
    EXPECT_TRUE(out.empty());
    feed(record_of(0x1FF, 0x80));
    EXPECT_EQ(out.size(), 11u);
}

TEST_F(Rm5Parser, PlainRecordGivesTwelveSamplesOfOneDelay)
{
    warm_up();
    feed(record_of(0x000, 0x80));
    ASSERT_EQ(out.size(), 12u);
    for (const received& r : out)
        EXPECT_EQ(r, (received{0, 1, false}));
}

TEST_F(Rm5Parser, RepeatCountDelaysTheFirstSlot)
{
    warm_up();
    // Bit 7 of the last byte is the marker and the low seven bits are the repeat count. A count of
    // 3 stands for 3 * 12 = 36 unchanged samples, so the first slot comes 37 samples after the one
    // before it.
    feed(record_of(0x155, 0x83));
    ASSERT_EQ(out.size(), 12u);
    EXPECT_EQ(out[0], (received{0x155, 37, false}));
    for (std::size_t i = 1; i < 12; ++i)
        EXPECT_EQ(out[i], (received{0x155, 1, false}));
}

TEST_F(Rm5Parser, EmptyBufferGivesNothing)
{
    warm_up();
    feed({});
    EXPECT_TRUE(out.empty());
}

TEST_F(Rm5Parser, EverySlotPositionAndTheTriggerBitDecode)
{
    warm_up();
    // Twelve different slots across the bit stream, trigger from slot 7 on.
    std::array<std::uint16_t, 12> slot_values{};
    bytes r(16, 0);
    for (unsigned k = 0; k < 12; ++k) {
        // The low nine bits are the sample and bit 9 the trigger. Slot 0 gets 0x1A5 * 3 = 0x4EF,
        // cut to 0x0EF; the values differ, so slots that are swapped or shifted by a bit do not
        // pass.
        slot_values[k] = static_cast<std::uint16_t>((0x1A5 * (k + 3) + k) & 0x1FF) | (k >= 7 ? 0x200 : 0);
        for (unsigned b = 0; b < 10; ++b)
            if ((slot_values[k] >> b) & 1u)
                r[(10 * k + b) / 8] =
                    static_cast<std::uint8_t>(r[(10 * k + b) / 8] | 1u << ((10 * k + b) % 8));
    }
    r[15] = 0x80;
    feed(r);
    ASSERT_EQ(out.size(), 12u);
    for (unsigned k = 0; k < 12; ++k)
        EXPECT_EQ(out[k], (received{static_cast<std::uint16_t>(slot_values[k] & 0x1FF), 1, k >= 7})) << k;
    // Slots 7 to 11 carry the trigger bit, which makes five.
    EXPECT_EQ(parser.post_trigger_total(), 5u);
}

TEST_F(Rm5Parser, RecordSplitAcrossBuffersIsCompletedByTheNext)
{
    const auto signal = sim::known_signal::pattern(9, 3000, 1000, 5, 60);
    const bytes stream = sim::rm5_device::encode(signal);

    std::vector<received> whole;
    {
        rm5::buffer_parser reference([&](record_t& r) {
            whole.push_back({r.word, r.delay, r.is_trigger != 0});
        });
        reference.parse(stream);
    }
    // Pieces of 1, 7 and 15 bytes spread each record over several calls, while 17 and 33 finish
    // records and leave a rest that the parser has to carry over. The result must equal that of
    // one call with the whole stream.
    for (std::size_t cut :
         {std::size_t{1}, std::size_t{7}, std::size_t{15}, std::size_t{17}, std::size_t{33}}) {
        out.clear();
        parser.reset();
        rm5::buffer_parser split([&](record_t& r) { out.push_back({r.word, r.delay, r.is_trigger != 0}); });
        for (std::size_t at = 0; at < stream.size(); at += cut)
            split.parse(stream.data() + at, std::min(cut, stream.size() - at));
        EXPECT_EQ(out, whole) << "pieces of " << cut;
    }
}

TEST_F(Rm5Parser, EncodedSignalReadsBackSampleForSample)
{
    // Long quiet stretches: runs of unchanged samples become repeat counts.
    const auto signal = sim::known_signal::pattern(9, 20000, 7000, 3, 400);
    const bytes stream = sim::rm5_device::encode(signal);
    // Without repeat counts 20000 samples would need 1666 full records of 16 bytes, 26656 bytes in
    // all. A shorter stream proves that the encoder folded quiet stretches.
    ASSERT_LT(stream.size(), 20000u / 12 * 16) << "no repeat counts used";
    feed(stream);

    // The warm-up took the 13 first slots: the first record's twelve and the
    // second record's first, which its repeat count may have moved on.
    std::int64_t sample = 12 + 12 * (stream.at(31) & 0x7F);
    bool repeated = false;
    for (const received& r : out) {
        repeated = repeated || r.delay > 1;
        sample += r.delay;
        ASSERT_EQ(r.word, signal.word(sample, 0, 9)) << sample;
        ASSERT_EQ(r.trigger, sample >= signal.trigger_sample()) << sample;
    }
    EXPECT_TRUE(repeated);
    EXPECT_GE(sample, signal.length() - 1);
}

TEST_F(Rm5Parser, TriggerInsideTheWarmUpIsStillHandedOn)
{
    // 0x201 is the trigger bit with sample value 1. The trigger ends the warm-up at the first
    // slot, so all twelve come out where a record without it would give none.
    feed(record_of(0x201, 0x80));
    ASSERT_EQ(out.size(), 12u);
    EXPECT_EQ(out[0], (received{1, 1, true}));
}

TEST_F(Rm5Parser, RecordWithoutItsMarkerEndsTheStreamAfterTheRecordsBefore)
{
    warm_up();
    bytes b = record_of(0x003, 0x80);
    // The last byte 0x05 lacks bit 7, the marker. The record before it is still delivered, and the
    // broken one adds nothing to those twelve.
    const bytes broken = record_of(0x003, 0x05);
    b.insert(b.end(), broken.begin(), broken.end());
    try {
        feed(b);
        FAIL() << "broken record taken";
    } catch (const hw::exception& e) {
        EXPECT_EQ(e.code(), hw::HW_no_data);
    }
    EXPECT_EQ(out.size(), 12u);
}

} // namespace

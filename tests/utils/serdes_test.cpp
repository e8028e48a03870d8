/*
 * Checks the helpers that pack numbers into a byte record. serialize appends a value to the end of
 * the vector, and deserialize reads one back at an index that it then moves past the bytes it
 * took. The destination's type decides how many bytes a read takes, so reads must repeat the types
 * and order of the writes. A read that does not fit throws std::out_of_range and leaves index and
 * destination as they were.
 */
#include "vel_cpp/utils/serdes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <stdexcept>
#include <vector>

using bytes = std::vector<std::uint8_t>;

TEST(Serdes, WritesLeastSignificantByteFirst)
{
    bytes out;
    serdes::serialize<std::uint32_t>(out, 0x12345678);
    EXPECT_EQ(out, (bytes{0x78, 0x56, 0x34, 0x12}));

    // The vector is not cleared first, so the expected six bytes also show that a write appends
    // and does not overwrite.
    serdes::serialize<std::uint16_t>(out, 0x0102);
    EXPECT_EQ(out, (bytes{0x78, 0x56, 0x34, 0x12, 0x02, 0x01}));

    out.clear();
    serdes::serialize<double>(out, 1.0); // IEEE 754 0x3FF0000000000000
    EXPECT_EQ(out, (bytes{0, 0, 0, 0, 0, 0, 0xF0, 0x3F}));
}

TEST(Serdes, MixedRecordReadsBackInWriteOrder)
{
    bytes record;
    serdes::serialize<std::uint8_t>(record, 0xAB);
    serdes::serialize<std::uint32_t>(record, 0xAABBCCDD);
    // Only the lowest byte is FE and the rest are FF, so a read that disagreed with the write on
    // byte order would change the value.
    serdes::serialize<std::uint64_t>(record, std::numeric_limits<std::uint64_t>::max() - 1);
    serdes::serialize<double>(record, -0.001);
    serdes::serialize<std::uint16_t>(record, 0xBEEF);
    // 1 + 4 + 8 + 8 + 2 bytes, with no padding between the values.
    ASSERT_EQ(record.size(), 23u);

    std::size_t i = 0;
    std::uint8_t u8 = 0;
    std::uint32_t u32 = 0;
    std::uint64_t u64 = 0;
    double f64 = 0;
    std::uint16_t u16 = 0;
    serdes::deserialize(record, i, u8);
    serdes::deserialize(record, i, u32);
    serdes::deserialize(record, i, u64);
    EXPECT_EQ(i, 13u);
    serdes::deserialize(record, i, f64);
    serdes::deserialize(record.data(), record.size(), i, u16);

    EXPECT_EQ(u8, 0xAB);
    EXPECT_EQ(u32, 0xAABBCCDDu);
    EXPECT_EQ(u64, std::numeric_limits<std::uint64_t>::max() - 1);
    EXPECT_EQ(f64, -0.001);
    EXPECT_EQ(u16, 0xBEEF);
    EXPECT_EQ(i, record.size()); // the last read ends exactly at the length
}

// A record from a damaged file or a device may be shorter than its reader
// expects: the read reports it and touches nothing beyond the end.
TEST(Serdes, ReadPastTheEndThrowsAndLeavesIndexAndValue)
{
    const bytes record{1, 2, 3, 4, 5};
    struct Case
    {
        std::size_t index;
        const char* what;
    };
    // A u32 at index 2 needs bytes 2 to 5, but the last is 4. Near overflow, max - 1 plus 4 wraps
    // round to 2, which a plain "index + 4 <= size" check would accept.
    for (const Case& c : {Case{2, "u32 overlapping the end"}, Case{5, "u32 at the end"},
                          Case{9, "index already beyond the end"},
                          Case{std::numeric_limits<std::size_t>::max() - 1, "index near overflow"}}) {
        std::size_t i = c.index;
        std::uint32_t value = 77;
        EXPECT_THROW(serdes::deserialize(record, i, value), std::out_of_range) << c.what;
        EXPECT_EQ(i, c.index) << c.what;
        EXPECT_EQ(value, 77u) << c.what;
    }

    std::size_t i = 0;
    std::uint8_t byte = 0;
    EXPECT_THROW(serdes::deserialize(nullptr, 0, i, byte), std::out_of_range);
}

TEST(Serdes, ShortRecordErrorNamesTheRead)
{
    const bytes record{1, 2, 3};
    std::size_t i = 1;
    std::uint64_t value = 0;
    try {
        serdes::deserialize(record, i, value);
        FAIL() << "no exception";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "byte record too short: reading 8 bytes at offset 1 of a 3-byte record");
    }
}

/*
 * Holds both checksum classes to the well-known check values of their CRC variants, and to the
 * rule that the result depends on the bytes and not on how they are split between update() calls.
 */
#include "vel_cpp/utils/crc16.h"
#include "vel_cpp/utils/crc32.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

std::vector<std::uint8_t> ascii(const std::string& text)
{
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

} // namespace

// Empty input returns the start value 0xFFFF, since this variant has no final inversion. CRC-32
// does have one, which turns its start value of all ones into 0.
TEST(Crc16, CcittFalseCheckValues)
{
    struct Case
    {
        const char* input;
        std::uint16_t crc;
    };
    for (const Case& c : {Case{"123456789", 0x29B1}, Case{"abc", 0x514A}, Case{"", 0xFFFF}}) {
        vel::crc16 crc;
        crc.update(ascii(c.input));
        EXPECT_EQ(crc.value(), c.crc) << '"' << c.input << '"';
    }
}

TEST(Crc32, IsoHdlcCheckValues)
{
    struct Case
    {
        const char* input;
        std::uint32_t crc;
    };
    for (const Case& c : {Case{"123456789", 0xCBF43926}, Case{"", 0x00000000},
                          Case{"The quick brown fox jumps over the lazy dog", 0x414FA339}}) {
        vel::crc32 crc;
        crc.update(ascii(c.input));
        EXPECT_EQ(crc.value(), c.crc) << '"' << c.input << '"';
    }
}

TEST(Crc, FeedingInPiecesEqualsFeedingAtOnce)
{
    const auto data = ascii("123456789");
    vel::crc16 crc16;
    vel::crc32 crc32;
    for (std::uint8_t byte : data) {
        crc16.update(&byte, 1);
        crc32.update(&byte, 1);
    }
    EXPECT_EQ(crc16.value(), 0x29B1);
    EXPECT_EQ(crc32.value(), 0xCBF43926u);
}

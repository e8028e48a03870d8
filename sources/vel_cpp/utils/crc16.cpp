/*
 * Computes the CRC a byte at a time from a 256-entry table. The register stays in the object
 * between calls, so data fed in pieces gives the same value as in one block.
 */
#include "vel_cpp/utils/crc16.h"

#include <array>

namespace vel {
namespace {

constexpr std::uint16_t polynomial = 0x1021;

constexpr std::array<std::uint16_t, 256> make_crc16_table()
{
    std::array<std::uint16_t, 256> table{};
    for (unsigned byte = 0; byte < 256; ++byte) {
        unsigned crc = byte << 8;
        // Byte 1 starts as 0x0100, is 0x8000 after seven shifts, and the eighth leaves 0x1021 in
        // the low 16 bits.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? (crc << 1) ^ polynomial : crc << 1;
        table[byte] = static_cast<std::uint16_t>(crc & 0xFFFF);
    }
    return table;
}

// Built once at compile time: every frame makes a fresh calculator.
constexpr std::array<std::uint16_t, 256> crc16_table = make_crc16_table();
static_assert(crc16_table[1] == 0x1021 && crc16_table[2] == 0x2042 && crc16_table[255] == 0x1EF0);

} // namespace

void crc16::update(const std::uint8_t* data, std::size_t size)
{
    std::uint16_t crc = register_;
    for (std::size_t k = 0; k < size; ++k)
        crc = static_cast<std::uint16_t>((crc << 8) ^ crc16_table[((crc >> 8) ^ data[k]) & 0xFF]);
    register_ = crc;
}

} // namespace vel

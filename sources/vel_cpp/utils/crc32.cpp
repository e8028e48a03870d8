#include "vel_cpp/utils/crc32.h"

#include <array>

namespace vel {
namespace {

constexpr std::uint32_t reversed(std::uint32_t value)
{
    std::uint32_t result = 0;
    for (int bit = 0; bit < 32; ++bit)
        result |= ((value >> bit) & 1u) << (31 - bit);
    return result;
}

constexpr std::uint32_t reversed_polynomial = reversed(0x04C11DB7);
static_assert(reversed_polynomial == 0xEDB88320);

constexpr std::array<std::uint32_t, 256> make_crc32_table()
{
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t byte = 0; byte < 256; ++byte) {
        std::uint32_t crc = byte;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1u) ? (crc >> 1) ^ reversed_polynomial : crc >> 1;
        table[byte] = crc;
    }
    return table;
}

constexpr std::array<std::uint32_t, 256> crc32_table = make_crc32_table();
static_assert(crc32_table[1] == 0x77073096 && crc32_table[255] == 0x2D02EF8D);

} // namespace

void crc32::update(const std::uint8_t* data, std::size_t size)
{
    std::uint32_t crc = register_;
    for (std::size_t k = 0; k < size; ++k)
        crc = (crc >> 8) ^ crc32_table[(crc ^ data[k]) & 0xFF];
    register_ = crc;
}

} // namespace vel

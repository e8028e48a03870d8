#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vel {

// CRC-32 of IEEE 802.3 and zlib: reflected polynomial 0x04C11DB7, register
// starts at 0xFFFFFFFF, result inverted. Feed the bytes, then read value().
class crc32
{
public:
    crc32() = default;

    void update(const std::uint8_t* data, std::size_t size);
    void update(const std::vector<std::uint8_t>& data) { update(data.data(), data.size()); }
    std::uint32_t value() const { return ~register_; }

private:
    std::uint32_t register_ = 0xFFFFFFFF;
};

} // namespace vel

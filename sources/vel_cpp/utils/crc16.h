#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vel {

// CRC-16/CCITT-FALSE: polynomial 0x1021, register starts at 0xFFFF, most
// significant bit first, no final XOR. Feed the bytes, then read value().
class crc16
{
public:
    crc16() = default;

    void update(const std::uint8_t* data, std::size_t size);
    void update(const std::vector<std::uint8_t>& data) { update(data.data(), data.size()); }
    std::uint16_t value() const { return register_; }

private:
    std::uint16_t register_ = 0xFFFF;
};

} // namespace vel

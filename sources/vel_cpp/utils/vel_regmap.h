#pragma once

#include <cstdint>
#include <vector>

namespace vel {

// The registers of a device chip, written and read a byte per address.
class regmap
{
public:
    virtual ~regmap() = default;

    virtual void write(std::uint32_t address, const std::vector<std::uint8_t>& data) = 0;
    // out holds the count bytes read from address on.
    virtual void read(std::uint32_t address, std::uint32_t count, std::vector<std::uint8_t>& out) = 0;
};

} // namespace vel

#pragma once

#include <array>
#include <cstdint>

namespace rm5 {

// The 32-bit status word the FPGA shifts out over its GPIO pins.
using status_word = std::uint32_t;

// Bytes waiting in the device memory per unit of the fill field.
constexpr std::uint64_t fill_unit_bytes = std::uint64_t{8192} * 128 * 4;

// The status word decoded.
struct device_status
{
    std::array<bool, 4> flags_24_27{}; // bits 24-27, not acted on
    std::uint64_t fill_bytes = 0;      // bits 20-23 times fill_unit_bytes
    bool trig_seen = false;            // bit 19
    bool ready = false;                // bit 18: the FPGA has started
    std::uint8_t fw_version = 0;       // bits 10-13
    std::uint8_t field_14_15 = 0;      // bits 14-15, not acted on
    std::uint8_t spi_byte = 0;         // bits 0-7: last byte from the flash
};

device_status decode(status_word word);

} // namespace rm5

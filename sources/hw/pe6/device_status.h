#pragma once

#include <cstdint>
#include <vector>

namespace pe6 {

// The PE6's 3-byte status reply decoded (byte 1 is not used).
struct device_status
{
    std::uint64_t aux_flag = 0;   // byte 0 bit 7, not acted on
    std::uint64_t fill_bytes = 0; // byte 0 bits 0-3 times the fill factors
    bool trig_seen = false;       // byte 0 bit 5
    bool ready = false;           // byte 0 bit 4: the FPGA has started
    std::uint8_t fw_version = 0;  // byte 2 bits 2-5
    std::uint8_t aux_bits = 0;    // byte 2 bits 0-1, not acted on
};

// Decodes reply bytes 0 to 2 (at least three bytes).
device_status decode(const std::vector<std::uint8_t>& reply, std::uint64_t fill_factor_a = 128,
                     std::uint64_t fill_factor_b = 1);

} // namespace pe6

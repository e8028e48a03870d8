/*
 * Unpacks the status reply by shifting and masking bytes 0 and 2; at() throws std::out_of_range
 * when the reply is too short for either index.
 */
#include "hw/pe6/device_status.h"

namespace pe6 {

device_status decode(const std::vector<std::uint8_t>& reply, std::uint64_t fill_factor_a,
                     std::uint64_t fill_factor_b)
{
    device_status status;
    const std::uint8_t b0 = reply.at(0);
    const std::uint8_t b2 = reply.at(2);
    status.aux_flag = (b0 >> 7) & 1;
    // With the default factors, a low nibble of 3 gives 3 * 8192 * 128 * 1 = 3145728.
    status.fill_bytes = std::uint64_t{b0 & 0x0Fu} * 8192 * fill_factor_a * fill_factor_b;
    status.trig_seen = (b0 & 0x20) != 0;
    status.ready = (b0 & 0x10) != 0;
    status.fw_version = static_cast<std::uint8_t>((b2 >> 2) & 0x0F);
    status.aux_bits = static_cast<std::uint8_t>(b2 & 0x03);
    return status;
}

} // namespace pe6

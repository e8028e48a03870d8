/*
 * Splits the status word into fields by shift and mask; bits 8, 9 and 28 to 31 are ignored.
 */
#include "hw/rm5/device_status.h"

namespace rm5 {

device_status decode(status_word word)
{
    device_status s;
    for (unsigned i = 0; i < 4; ++i) {
        s.flags_24_27[i] = ((word >> (24 + i)) & 1u) != 0;
    }
    // A field of 3 gives 3 x 4194304 = 12582912 bytes.
    s.fill_bytes = ((word >> 20) & 0xFu) * fill_unit_bytes;
    s.trig_seen = ((word >> 19) & 1u) != 0;
    s.ready = ((word >> 18) & 1u) != 0;
    s.fw_version = static_cast<std::uint8_t>((word >> 10) & 0xFu);
    s.field_14_15 = static_cast<std::uint8_t>((word >> 14) & 0x3u);
    s.spi_byte = static_cast<std::uint8_t>(word & 0xFFu);
    return s;
}

} // namespace rm5

#pragma once

#include <cstdint>

namespace vnt {

// Trigger mode of a slot; stored as one byte in trigger records.
enum class mode_t : std::uint8_t {
    edge_falling = 0,
    edge_rising = 1,
    logic_change = 2,
    pulse_high = 3,
    pulse_low = 4,
    sequence = 5,
    bus = 6,
    protocol = 7,
    accessory = 8,
    external_rising = 9,
    external_falling = 10,
    none = 99,
};

// True for the byte values above; stored bytes are checked with it.
constexpr bool is_known_mode(std::uint8_t value)
{
    return value <= 10 || value == 99;
}

} // namespace vnt

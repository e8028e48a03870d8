#pragma once

#include <cstdint>
#include <vector>

namespace hw {

// A clock of an analyser's FPGA (RM5, PE6) that divides a base clock by an
// 8-bit divider code; the sampling clock also has an alternative clock
// (code 1).
class clock_divider
{
public:
    explicit clock_divider(std::uint32_t base, std::uint32_t alt = 0)
        : frequency(base), base_clock(base), alt_clock(alt)
    {}

    void set_frequency(std::uint32_t f) { frequency = f; }
    std::uint32_t get_frequency() const { return frequency; }

    // Stores and returns the code for frequency: 0 for the base clock, 1 for
    // the alternative one, else (alternative clock, or base clock without
    // one) / frequency - 1. A frequency the divider cannot make throws
    // hw::exception HW_invalid_configration and changes nothing: zero, one
    // above the clock it divides, one whose code would pass 8 bits, and with
    // an alternative clock one whose code would be 0 or 1 (taken by the two
    // clocks themselves).
    std::uint32_t compute_divider();

    std::uint8_t divider = 0;
    std::uint32_t frequency;
    std::uint32_t base_clock;
    std::uint32_t alt_clock;
};

bool operator==(const clock_divider& a, const clock_divider& b);

// Whether a divider read from outside divides these clocks of its device
// and asks for a frequency above 0 and not above its base clock (a trigger
// engine's clock, whose frequency is set anew at every start).
bool runs_from(const clock_divider& divider, std::uint32_t base, std::uint32_t alt);
// The same, and compute_divider takes its frequency as it is.
bool divides_into(const clock_divider& divider, std::uint32_t base, std::uint32_t alt);

class byte_form_reader;

// The divider's byte form in a stored record: version 1, code, frequency,
// base and alternative clock (14 bytes, little-endian).
void serialize(const clock_divider& divider, std::vector<std::uint8_t>& bytes);
// Reads it into divider; a damaged form throws std::runtime_error("invalid
// stream") (the reader's caller keeps its record unchanged).
void deserialize(clock_divider& divider, byte_form_reader& in);

} // namespace hw

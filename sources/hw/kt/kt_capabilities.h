#pragma once

// What each KT model offers: its sample memory and the electrical options of
// its four channels. A code that is no KT model gets the KT1 values, as the
// configuration defaults do.

#include "hw/device_identification.h"

#include <array>
#include <cstdint>

namespace kt {

struct capabilities
{
    // Samples of the memory that capture and generator share.
    std::uint32_t memory_samples = 256000;
    // Pair CH1/CH2, pair CH3/CH4 usable as a differential input.
    std::array<bool, 2> diff_pair_available{};
    bool open_drain = false;
    bool pull_resistors = false;
    // The input stage has the 1 MOhm input resistor (100 kOhm on the KT1).
    bool high_impedance_input = false;
    // Fastest sampling rate in Hz; every model samples down to min_rate_hz.
    std::uint32_t max_rate_hz = 25000000;
    // The target (logic) voltage can be set; otherwise it is 3.3 V.
    bool adjustable_voltage = false;

    static constexpr std::uint32_t min_rate_hz = 2000;
};

inline capabilities caps_factory(hw::model_t model)
{
    capabilities caps;
    switch (model) {
    case hw::model_t::kt2:
        caps.memory_samples = 1000000;
        caps.high_impedance_input = true;
        caps.max_rate_hz = 50000000;
        caps.adjustable_voltage = true;
        break;
    case hw::model_t::kt3:
        caps.memory_samples = 2000000;
        caps.diff_pair_available = {true, false};
        caps.open_drain = true;
        caps.pull_resistors = true;
        caps.high_impedance_input = true;
        caps.max_rate_hz = 100000000;
        caps.adjustable_voltage = true;
        break;
    case hw::model_t::kt4:
        caps.memory_samples = 4000000;
        caps.diff_pair_available = {true, true};
        caps.open_drain = true;
        caps.pull_resistors = true;
        caps.high_impedance_input = true;
        caps.max_rate_hz = 200000000;
        caps.adjustable_voltage = true;
        break;
    default:
        break;
    }
    return caps;
}

} // namespace kt

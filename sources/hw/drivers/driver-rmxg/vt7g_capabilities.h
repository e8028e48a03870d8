#pragma once

#include <cstdint>

namespace vt7g {

// Limits shared by every VT7G model.
struct capabilities
{
    // Trigger engines per capture core: engine 0 is trigger A, 1 trigger B.
    static constexpr std::uint8_t trig_engine_count = 2;
    // Channels of one capture core.
    static constexpr std::uint8_t channels_per_core = 18;
    // Capture cores of the largest model.
    static constexpr std::uint8_t max_cores = 3;
};

} // namespace vt7g

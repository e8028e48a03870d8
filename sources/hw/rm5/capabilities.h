#pragma once

#include "hw/device_identification.h"
#include "vel_cpp/utils/vel_assert.h"

#include <cstdint>

namespace rm5 {

// The limits of an RM5 model (RM5 361, RM5i 371).
struct capabilities
{
    static constexpr std::uint8_t trig_engines_count = 2;

    explicit capabilities(hw::model_t m)
        : model(static_cast<std::uint16_t>(m)), industrial(m == hw::model_t::rm5i)
    {
        VEL_ASSERT(m == hw::model_t::rm5 || m == hw::model_t::rm5i);
    }

    std::uint16_t model;
    std::uint8_t max_divider = 255;
    // 250 MHz / 255: the slowest sampling clock the divider gives.
    std::uint32_t min_sampling_hz = 980392;
    bool industrial;
};

} // namespace rm5

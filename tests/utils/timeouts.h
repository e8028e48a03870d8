#pragma once

#include "vel_cpp/utils/vel_timeout.h"

#include <cstdint>

// A limited wait of ms milliseconds.
inline vel::timeout wait_ms(std::uint32_t ms)
{
    return vel::timeout{ms, false};
}

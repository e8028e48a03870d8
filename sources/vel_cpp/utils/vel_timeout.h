#pragma once

#include <cstdint>

namespace vel {

// How long a wait may last. With infinite set, milliseconds is ignored.
struct timeout
{
    std::uint32_t milliseconds = 0;
    bool infinite = false;
};

} // namespace vel

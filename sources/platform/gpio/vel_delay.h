#pragma once

#include <cstdint>

namespace vel {

// The pause between two line changes of a bit-banged bus. Milliseconds win
// when non-zero (a negative value pauses not at all); otherwise microseconds;
// both zero returns at once. An interrupted sleep resumes for the rest.
void delay(std::uint32_t microseconds, std::int32_t milliseconds);

} // namespace vel

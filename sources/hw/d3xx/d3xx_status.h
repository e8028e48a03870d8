#pragma once

#include "hw/d3xx/d3xx_api.h"

#include <cstdint>

namespace d3xx {

// The status as the user sees it ("D3XX_TIMEOUT"), "UNKONW" for 1 and for any
// status outside the list.
const char* status_text(std::uint8_t status) noexcept;

// Raises d3xx::exception with the status; the family cores call it on a
// non-zero status of a link operation.
[[noreturn]] void throw_error(status_t status);

} // namespace d3xx

#pragma once

#include "hw/drivers/ftdi/d2xx_api.h"

namespace d2xx {

// Raises d2xx::exception carrying the status of the failed call.
[[noreturn]] void throw_error(status_t status);

// The status as the user sees it ("FT_IO_ERROR"), "UNKONW" above the
// library's last status (19).
const char* status_text(status_t status) noexcept;

} // namespace d2xx

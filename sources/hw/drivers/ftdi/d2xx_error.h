#pragma once

#include "hw/drivers/ftdi/d2xx_api.h"

namespace d2xx {

// Raises d2xx::exception carrying the status of the failed call.
[[noreturn]] void throw_error(status_t status);

} // namespace d2xx

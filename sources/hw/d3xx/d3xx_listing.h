#pragma once

#include "hw/device_entry.h"

#include <string>
#include <vector>

namespace d3xx {

// The D3XX devices whose serial number begins with prefix: through the WU
// variant of the library, or through the plain one when WU sees none. A
// missing library raises std::runtime_error.
std::vector<hw::device_entry> list_devices(const std::string& prefix, bool wait_for_idle);

} // namespace d3xx

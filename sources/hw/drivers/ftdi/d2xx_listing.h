#pragma once

#include "hw/device_entry.h"

#include <string>
#include <vector>

namespace d2xx {

// The attached FTDI devices whose serial number begins with prefix, in listing
// order. A device whose description names the Mirrow family (and not "RMx")
// is reported with "64028" in front of the serial number its chip gives. With
// wait_for_idle the listing waits for any wrapped operation in progress; the
// listing itself takes no lock and leaves the stamp alone.
std::vector<hw::device_entry> list_devices(const std::string& prefix, bool wait_for_idle);

} // namespace d2xx

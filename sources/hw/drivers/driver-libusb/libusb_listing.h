#pragma once

#include "hw/drivers/driver-libusb/device_info.h"
#include "hw/drivers/driver-libusb/libusb_handle.h"

#include <cstdint>
#include <string>
#include <vector>

namespace libusb {

// Every device of the opened-device registry (whatever its identifiers),
// then the attached devices with these identifiers whose serial number
// begins with prefix, each record once. A libusb failure is raised through
// the given handle.
std::vector<device_info> list_devices(handle& error_handle, std::uint16_t vendor_id, std::uint16_t product_id,
                                      const std::string& prefix);

} // namespace libusb

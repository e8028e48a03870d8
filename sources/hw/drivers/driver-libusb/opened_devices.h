#pragma once

#include "hw/drivers/driver-libusb/device_info.h"

#include <mutex>
#include <vector>

namespace libusb {

// The USB devices this process holds open. A scan reports them from here,
// since a second, temporary open of a device in use may fail to read its
// strings.
class opened_device_registry
{
public:
    // Adds the record unless an equal one is present.
    void add(const device_info& record);
    // Removes every record equal to the given one.
    void remove(const device_info& record);
    std::vector<device_info> records() const;

private:
    mutable std::mutex mutex_;
    std::vector<device_info> records_;
};

opened_device_registry& opened_devices();

// Serialises the examination of one device (descriptor, temporary open,
// string reads, close) between scans and openings.
std::mutex& enumeration_lock();

} // namespace libusb

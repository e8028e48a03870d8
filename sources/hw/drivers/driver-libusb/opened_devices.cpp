/*
 * Holds the process-wide list of open devices, which handle fills and empties and list_devices()
 * reads, and the separate mutex for examining devices.
 */
#include "hw/drivers/driver-libusb/opened_devices.h"

#include <algorithm>

namespace libusb {

void opened_device_registry::add(const device_info& record)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (std::find(records_.begin(), records_.end(), record) == records_.end()) {
        records_.push_back(record);
    }
}

void opened_device_registry::remove(const device_info& record)
{
    std::lock_guard<std::mutex> lock(mutex_);
    records_.erase(std::remove(records_.begin(), records_.end(), record), records_.end());
}

std::vector<device_info> opened_device_registry::records() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    // The copy is made before the lock is released, so callers can walk it freely.
    return records_;
}

opened_device_registry& opened_devices()
{
    // Built on first use, which C++ makes thread-safe.
    static opened_device_registry registry;
    return registry;
}

std::mutex& enumeration_lock()
{
    static std::mutex lock;
    return lock;
}

} // namespace libusb

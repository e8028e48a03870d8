/*
 * Keeps a mutex-guarded list of distinct serial numbers in the order they were added. The lock
 * covers single calls only, so a result from contains may be outdated when the caller acts on it.
 */
#include "hw/serial_registry.h"

#include <algorithm>

namespace hw {

void serial_registry::add(const std::string& serial)
{
    // Copied before locking to keep the string allocation outside the lock.
    std::string copy = serial;
    std::lock_guard<std::mutex> lock(mutex_);
    if (std::find(serials_.begin(), serials_.end(), copy) == serials_.end()) {
        serials_.push_back(std::move(copy));
    }
}

bool serial_registry::contains(const std::string& serial) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return std::find(serials_.begin(), serials_.end(), serial) != serials_.end();
}

void serial_registry::remove(const std::string& serial)
{
    std::lock_guard<std::mutex> lock(mutex_);
    serials_.erase(std::remove(serials_.begin(), serials_.end(), serial), serials_.end());
}

std::vector<std::string> serial_registry::serials() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return serials_;
}

serial_registry& opened_serials()
{
    static serial_registry registry;
    return registry;
}

} // namespace hw

#pragma once

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace sim {

// The table of plugged simulated devices each simulated library keeps, under
// the library's own lock.

// Pulls out every device with that serial number.
template <typename Device>
void unplug_serial(std::vector<std::shared_ptr<Device>>& plugged, const std::string& serial)
{
    plugged.erase(std::remove_if(plugged.begin(), plugged.end(),
                                 [&](const std::shared_ptr<Device>& d) { return d->serial() == serial; }),
                  plugged.end());
}

// The first plugged device with that serial number, or none.
template <typename Device>
std::shared_ptr<Device> find_serial(const std::vector<std::shared_ptr<Device>>& plugged,
                                    const std::string& serial)
{
    for (const auto& device : plugged) {
        if (device->serial() == serial) {
            return device;
        }
    }
    return nullptr;
}

} // namespace sim

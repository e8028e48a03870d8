#pragma once

#include <string>

namespace hw {

// One device found on the bus. Two entries are the same device when their
// serial numbers are equal; the description plays no part.
struct device_entry
{
    std::string serial;
    std::string description;

    bool operator==(const device_entry& other) const { return serial == other.serial; }
    bool operator!=(const device_entry& other) const { return !(*this == other); }
};

} // namespace hw

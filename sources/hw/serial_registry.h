#pragma once

#include <mutex>
#include <string>
#include <vector>

namespace hw {

// Serial numbers that the family cores have opened or work with. The devices
// monitor counts them as connected and is the only one that removes them.
class serial_registry
{
public:
    // Appends the serial number unless an equal text is present.
    void add(const std::string& serial);
    bool contains(const std::string& serial) const;
    // Removes every copy of the serial number.
    void remove(const std::string& serial);
    std::vector<std::string> serials() const;

private:
    mutable std::mutex mutex_;
    std::vector<std::string> serials_;
};

// The process-wide registry, created on first use.
serial_registry& opened_serials();

} // namespace hw

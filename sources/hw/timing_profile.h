#pragma once

#include <cstdint>

namespace hw {

// The time constants of the hardware layer in one place, so that tests
// against simulated devices can run them in milliseconds. The defaults are the
// program's own values.
struct timing_profile
{
    // Pause of the devices monitor between two bus scans.
    std::int64_t scan_period_ms = 2500;
    // No scan starts sooner than this after the last D2XX operation.
    std::int64_t quiet_bus_ms = 200;
    // How much of a read time-out a simulated device really waits before it
    // returns what it has (1 = the whole time-out, 0 = at once).
    double device_timeout_scale = 1.0;
};

timing_profile timing();
void set_timing(const timing_profile& profile);

} // namespace hw

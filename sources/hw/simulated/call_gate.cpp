/*
 * Formats call arguments for the log and provides the simulations' scaled time-out wait.
 */
#include "hw/simulated/call_gate.h"

#include "hw/timing_profile.h"

#include <cstdio>

namespace sim {

std::string hex(std::uint64_t value)
{
    char text[24] = {};
    std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
    return text;
}

bool wait_device_timeout(std::condition_variable& condition, std::unique_lock<std::mutex>& lock,
                         std::uint32_t timeout_ms, const std::function<bool()>& ready)
{
    const double scaled_ms = static_cast<double>(timeout_ms) * hw::timing().device_timeout_scale;
    // Microseconds keep short scaled waits from being cut to zero: 20 ms at scale 0.01 is 0.2 ms,
    // or 200 here.
    const auto limit = std::chrono::microseconds(static_cast<std::int64_t>(scaled_ms * 1000.0));
    return condition.wait_for(lock, limit, ready);
}

} // namespace sim

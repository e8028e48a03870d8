#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace flash_spi {

// Where the driver's pauses and its ready-wait limit take their time from:
// the steady clock and real sleeps. Tests against a simulated memory put a
// clock in their place that moves only while the driver pauses, so a limit
// means the same number of polls on any machine.
struct wait_clock
{
    std::function<std::chrono::steady_clock::time_point()> now = [] {
        return std::chrono::steady_clock::now();
    };
    std::function<void(std::chrono::microseconds)> sleep = [](std::chrono::microseconds duration) {
        std::this_thread::sleep_for(duration);
    };
};

} // namespace flash_spi

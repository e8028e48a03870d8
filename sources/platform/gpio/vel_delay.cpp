#include "platform/gpio/vel_delay.h"

#include <chrono>
#include <thread>

namespace vel {

void delay(std::uint32_t microseconds, std::int32_t milliseconds)
{
    // sleep_for resumes by itself when a signal interrupts it.
    if (milliseconds != 0) {
        if (milliseconds > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
        }
        return;
    }
    if (microseconds != 0) {
        std::this_thread::sleep_for(std::chrono::microseconds(microseconds));
    }
}

} // namespace vel

#pragma once

#include "vel_cpp/utils/vel_semaphore.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>

namespace vel {

// The progress of a device operation, 0 to 100, for a watcher that waits on
// the event: storing a new value notifies it, storing the same value does not.
class progress
{
public:
    explicit progress(semaphore& event) : event_(event) {}
    progress(const progress&) = delete;
    progress& operator=(const progress&) = delete;

    // Values above 100 are stored as 100.
    void set(std::uint32_t value)
    {
        const auto capped = static_cast<std::uint8_t>(std::min<std::uint32_t>(value, 100));
        if (value_.exchange(capped) != capped) {
            if (observer_)
                observer_(capped);
            event_.notify();
        }
    }
    // Told every new value, on the thread that stores it, before the event
    // (a log, or a test that follows each step). Set before the progress is used.
    void set_observer(std::function<void(std::uint8_t)> observer) { observer_ = std::move(observer); }
    std::uint8_t get() const { return value_; }

private:
    std::atomic<std::uint8_t> value_{0};
    semaphore& event_;
    std::function<void(std::uint8_t)> observer_;
};

} // namespace vel

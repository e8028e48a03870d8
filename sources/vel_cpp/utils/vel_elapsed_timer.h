#pragma once

#include <chrono>
#include <cstdint>

namespace vel {

// Milliseconds since construction or the last restart, on the steady clock.
// No lock: a timer shared between threads is guarded by its owner.
class elapsed_timer
{
public:
    elapsed_timer() : start_(std::chrono::steady_clock::now()) {}
    virtual ~elapsed_timer() = default;

    void restart() { start_ = std::chrono::steady_clock::now(); }

    // Truncated toward zero: 1.9999 ms reads as 1.
    std::int64_t elapsed_ms() const
    {
        const auto elapsed_ns =
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start_)
                .count();
        return elapsed_ns / 1000000;
    }

private:
    std::chrono::steady_clock::time_point start_;
};

} // namespace vel

#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace vel {

// A stop request for a watcher thread that pauses between rounds: the
// request wakes it out of its pause at once, so the owner's destructor joins
// it without waiting for the rest of a period.
class stop_signal
{
public:
    void request()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            requested_ = true;
        }
        condition_.notify_all();
    }

    bool requested() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return requested_;
    }

    // Pauses for the period; true as soon as a stop is requested.
    template <class Rep, class Period>
    bool wait_for(std::chrono::duration<Rep, Period> period)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return condition_.wait_for(lock, period, [this] { return requested_; });
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable condition_;
    bool requested_ = false;
};

} // namespace vel

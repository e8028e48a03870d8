/*
 * Gathers log lines from whichever thread calls the function that fn returns, and lets a test look
 * at them or wait for one. One mutex guards the list, and each new line wakes the waiters, which
 * count again. The returned function refers to this object, so the object must outlive it.
 */
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace test_support {

// The lines a device core hands to its log function, from any thread.
class log_lines
{
public:
    std::function<void(std::string)> fn()
    {
        return [this](std::string line) {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                lines_.push_back(std::move(line));
            }
            // Notifies after the lock is released, so a woken waiter need not block on it.
            changed_.notify_all();
        };
    }

    std::vector<std::string> lines() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return lines_;
    }

    std::size_t count(const std::string& line) const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return static_cast<std::size_t>(std::count(lines_.begin(), lines_.end(), line));
    }

    bool contains(const std::string& line) const { return count(line) > 0; }

    bool wait_for(const std::string& line, std::size_t n = 1,
                  std::chrono::milliseconds limit = std::chrono::seconds(60)) const
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // Counts from the first line on, so a line that came before the call is enough. Returns
        // false when the limit passes with fewer than n.
        return changed_.wait_for(
            lock, limit, [&] { return std::count(lines_.begin(), lines_.end(), line) >= std::ptrdiff_t(n); });
    }

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<std::string> lines_;
};

} // namespace test_support

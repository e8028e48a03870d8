#pragma once

#include <exception>
#include <mutex>

namespace vel {

// Carries an exception out of a device thread to the thread that controls
// the device. Guarded by a mutex: the controlling thread may look at it while
// a device thread stores into it.
class exception_holder
{
public:
    // Call inside a catch handler: keeps the exception being handled.
    void capture()
    {
        std::exception_ptr current = std::current_exception();
        std::lock_guard<std::mutex> lock(mutex_);
        held_ = std::move(current);
    }
    // Throws the held exception, which stays held; returns when none is.
    void rethrow_if_set() const
    {
        std::exception_ptr held;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            held = held_;
        }
        if (held)
            std::rethrow_exception(held);
    }
    bool is_set() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return static_cast<bool>(held_);
    }
    void clear()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        held_ = nullptr;
    }

private:
    mutable std::mutex mutex_;
    std::exception_ptr held_;
};

} // namespace vel

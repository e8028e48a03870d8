#include "vel_cpp/utils/vel_semaphore.h"

#include <chrono>

namespace vel {

semaphore::semaphore(std::int32_t maximum, std::int32_t initial) : count_(initial), maximum_(maximum) {}

void semaphore::notify()
{
    std::lock_guard<std::timed_mutex> lock(mutex_);
    if (count_ < maximum_)
        ++count_;
    // Woken under the mutex, so a waiter that takes the unit and destroys the
    // semaphore cannot race this call.
    condition_.notify_all();
}

void semaphore::release_all()
{
    std::lock_guard<std::timed_mutex> lock(mutex_);
    count_ = maximum_;
    condition_.notify_all();
}

void semaphore::set_count(std::int32_t value)
{
    std::lock_guard<std::timed_mutex> lock(mutex_);
    count_ = value;
}

std::int32_t semaphore::count() const
{
    std::lock_guard<std::timed_mutex> lock(mutex_);
    return count_;
}

bool semaphore::wait(timeout limit)
{
    if (limit.infinite) {
        std::unique_lock<std::timed_mutex> lock(mutex_);
        condition_.wait(lock, [this] { return count_ > 0; });
        --count_;
        return true;
    }

    const auto span = std::chrono::milliseconds(limit.milliseconds);
    std::unique_lock<std::timed_mutex> lock(mutex_, std::chrono::steady_clock::now() + span);
    if (!lock.owns_lock())
        return false;
    const auto deadline = std::chrono::steady_clock::now() + span;
    while (count_ == 0) {
        if (condition_.wait_until(lock, deadline) == std::cv_status::timeout)
            break;
    }
    // A unit that arrived just as the deadline passed is still taken.
    if (count_ > 0) {
        --count_;
        return true;
    }
    return false;
}

} // namespace vel

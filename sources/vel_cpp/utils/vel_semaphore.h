#pragma once

#include "vel_cpp/utils/vel_timeout.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace vel {

// Counting semaphore between worker threads. Built as (1, 0) it is an
// auto-reset event: notifies before a wait collapse into one unit.
class semaphore
{
public:
    semaphore(std::int32_t maximum, std::int32_t initial);
    semaphore(const semaphore&) = delete;
    semaphore& operator=(const semaphore&) = delete;

    // One more unit unless the count is at its maximum; wakes every waiter.
    void notify();
    // Fills the count up to the maximum; wakes every waiter.
    void release_all();
    // Sets the count without waking anybody (re-arming an event).
    void set_count(std::int32_t value);
    std::int32_t count() const;

    // True when one unit was taken. A bounded limit applies twice: once to
    // getting the mutex and once, afresh, to waiting for a unit.
    bool wait(timeout limit);

private:
    mutable std::timed_mutex mutex_;
    std::condition_variable_any condition_;
    std::int32_t count_;
    const std::int32_t maximum_;
};

} // namespace vel

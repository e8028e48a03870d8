#include "vel_cpp/utils/vel_blocking_queue.h"

#include <limits>
#include <utility>

#include "vel_cpp/utils/vel_assert.h"

namespace vel {

namespace {

std::int32_t slot_count(std::size_t capacity)
{
    VEL_ASSERT(capacity <= static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()));
    return static_cast<std::int32_t>(capacity);
}

} // namespace

blocking_queue::blocking_queue(std::size_t capacity)
    : free_slots_(slot_count(capacity), slot_count(capacity)),
      filled_slots_(slot_count(capacity), 0)
{}

// Lock order: queue mutex, then a semaphore's mutex; no semaphore is waited
// on while the queue mutex is held.
bool blocking_queue::push(const packet& item, timeout limit)
{
    if (!free_slots_.wait(limit))
        return false;
    std::lock_guard<std::mutex> lock(mutex_);
    items_.push_back(item);
    filled_slots_.notify();
    return true;
}

std::optional<blocking_queue::packet> blocking_queue::pop(timeout limit)
{
    if (!filled_slots_.wait(limit))
        return std::nullopt;
    std::lock_guard<std::mutex> lock(mutex_);
    if (closed_) {
        // The unit close() gave goes on to the next waiter.
        filled_slots_.notify();
        return std::nullopt;
    }
    free_slots_.notify();
    packet front = std::move(items_.front());
    items_.pop_front();
    return front;
}

void blocking_queue::close()
{
    std::lock_guard<std::mutex> lock(mutex_);
    closed_ = true;
    filled_slots_.notify();
}

std::size_t blocking_queue::size()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return items_.size();
}

} // namespace vel

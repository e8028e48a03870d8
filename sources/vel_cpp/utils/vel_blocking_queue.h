#pragma once

#include "vel_cpp/utils/vel_semaphore.h"
#include "vel_cpp/utils/vel_timeout.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

namespace vel {

// Bounded queue of USB packets between a link's transmit and receive
// threads. Any number of producers and consumers.
class blocking_queue
{
public:
    using packet = std::vector<std::uint8_t>;

    explicit blocking_queue(std::size_t capacity = 100);
    blocking_queue(const blocking_queue&) = delete;
    blocking_queue& operator=(const blocking_queue&) = delete;

    // False when no slot freed up within the limit; nothing is queued then.
    bool push(const packet& item, timeout limit);
    // Nothing when no packet arrived within the limit, or once the queue is
    // closed.
    std::optional<packet> pop(timeout limit);
    // For an owner that ends: every pop waiting now and every later one
    // returns nothing at once; packets still queued are dropped.
    void close();
    // Packets queued and not yet taken.
    std::size_t size();

private:
    std::deque<packet> items_;
    semaphore free_slots_;
    semaphore filled_slots_;
    std::mutex mutex_;
    bool closed_ = false;
};

} // namespace vel

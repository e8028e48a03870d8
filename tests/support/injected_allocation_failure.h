#pragma once

#include <chrono>
#include <cstddef>
#include <thread>

// Makes chosen operator new calls of this test program throw std::bad_alloc,
// so that the tests reach the paths a real memory shortage takes, or stalls
// one of them, so that a worker is surely still busy. Off unless a test arms
// it; disarmed when the guard goes.
class injected_allocation_failure
{
public:
    enum class where { this_thread, other_threads };

    // Fails every allocation of min_size bytes or more (up to max_size) made
    // on this thread or on every other thread. With a stall, the first such
    // allocation waits that long and then succeeds instead.
    injected_allocation_failure(std::size_t min_size, std::size_t max_size, where threads,
                                std::chrono::milliseconds stall = std::chrono::milliseconds(0));
    ~injected_allocation_failure();

    injected_allocation_failure(const injected_allocation_failure&) = delete;
    injected_allocation_failure& operator=(const injected_allocation_failure&) = delete;

    static std::size_t failures();
};

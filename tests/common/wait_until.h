#pragma once

#include <chrono>
#include <thread>

// Waiting for an event that must come. Tests run on slow, busy machines, so
// the limit is reached only when the event never comes, never because the
// machine was slow: a test never counts on how fast anything happens.
namespace test_wait {

// The limit of every wait for an event that must come.
constexpr int generous_ms = 60000;

// Polls the condition every millisecond; false only when it stayed false
// for the whole limit.
template <typename Condition>
bool until(Condition condition, int limit_ms = generous_ms)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

} // namespace test_wait

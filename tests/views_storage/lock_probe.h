#pragma once

#include <chrono>
#include <functional>
#include <future>
#include <vector>

// Tells whether a call that takes a store's lock can run on another thread at
// this moment, for instance while a signal of that store is being delivered.
// Each call runs on its own thread; a call still blocked when the limit is
// up is waited for when the probe is destroyed.
class LockProbe
{
public:
    bool returnsInTime(std::function<void()> call)
    {
        m_calls.push_back(std::async(std::launch::async, std::move(call)));
        return m_calls.back().wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    }

private:
    std::vector<std::future<void>> m_calls;
};

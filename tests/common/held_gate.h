#pragma once

// Holds the threads that pass it (a worker inside a callback the test
// installs) until the test opens it. With it a test shows that an operation
// returns while such a thread is still held, without counting on how fast
// anything happens: an operation that waited for the held thread would wait
// until the watchdog opens the gate, and forced() tells.

#include "common/wait_until.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

class held_gate
{
public:
    held_gate() = default;
    ~held_gate()
    {
        disarm();
        open();
    }
    held_gate(const held_gate&) = delete;
    held_gate& operator=(const held_gate&) = delete;

    // Notes the arrival and waits until the gate is open.
    void pass()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        ++arrivals_;
        changed_.notify_all();
        changed_.wait(lock, [this] { return open_; });
    }
    int arrivals() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return arrivals_;
    }
    void open()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            open_ = true;
        }
        changed_.notify_all();
    }

    // Opens the gate from another thread once the limit has passed, unless
    // disarmed first.
    void arm_watchdog(int limit_ms = test_wait::generous_ms)
    {
        disarm();
        {
            std::lock_guard<std::mutex> lock(mutex_);
            disarmed_ = false;
        }
        watchdog_ = std::thread([this, limit_ms] {
            std::unique_lock<std::mutex> lock(mutex_);
            if (!changed_.wait_for(lock, std::chrono::milliseconds(limit_ms), [this] { return disarmed_; })) {
                forced_ = true;
                open_ = true;
                changed_.notify_all();
            }
        });
    }
    void disarm()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            disarmed_ = true;
        }
        changed_.notify_all();
        if (watchdog_.joinable())
            watchdog_.join();
    }
    // The watchdog had to open the gate.
    bool forced() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return forced_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    int arrivals_ = 0;
    bool open_ = false;
    bool disarmed_ = true;
    bool forced_ = false;
    std::thread watchdog_;
};

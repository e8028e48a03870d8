#pragma once

// Changes that other threads report at any rate (a time block's figures,
// thousands of them while a file's blocks compute), told on the owner's
// thread at most once per interval: the first report after a quiet interval
// at once, the reports that come within an interval of the last telling
// together at its end. A change made on the owner's thread (the user's) is
// told at once, and covers the reports still waiting.

#include <QElapsedTimer>
#include <QTimer>

#include <atomic>
#include <functional>

class paced_notice
{
public:
    static constexpr int default_interval_ms = 250;

    // `tell` runs on the thread that builds the object.
    explicit paced_notice(std::function<void()> tell, int interval_ms = default_interval_ms);
    paced_notice(const paced_notice&) = delete;
    paced_notice& operator=(const paced_notice&) = delete;

    // From any thread, returning at once; the object outlives the call. A
    // report that is still on its way when the object goes is dropped.
    void report();
    // On the owner's thread: tells now.
    void tell_now();
    // On the owner's thread.
    void set_interval(int interval_ms);
    int interval() const { return interval_ms_; }

private:
    // On the owner's thread, for the reports made since the last arrival.
    void arrived();

    const std::function<void()> tell_;
    int interval_ms_;
    // A report's call to the owner's thread is on its way.
    std::atomic<bool> on_its_way_{false};
    // The rest on the owner's thread only.
    bool waiting_ = false;
    QElapsedTimer since_told_;
    QTimer timer_;
};

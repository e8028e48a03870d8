#pragma once

// One job thread of a workspace's device part (a capture sequence, a demo
// body, a creation-time job or an abort). The job tells when its body has
// ended, so that the GUI thread only ever joins a thread that is ending, and
// another thread can wait for the body's end with a limit instead of a join.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class device_job
{
public:
    device_job() = default;
    // Joins a thread still held, however long its body runs.
    ~device_job();
    device_job(const device_job&) = delete;
    device_job& operator=(const device_job&) = delete;

    // Runs `body` on a new thread; once it has returned (or thrown, which
    // is logged) `ended` is called on that thread. The previous thread must
    // have been joined.
    void start(std::function<void()> body, std::function<void()> ended);
    // A thread is held whose body has not ended.
    bool running() const;
    // Joins the thread when its body has ended (a few instructions remain);
    // false, and nothing done, while the body runs.
    bool join_if_ended();
    // True once the body has ended (at once without a thread); false when
    // the limit passed first.
    bool wait_ended(std::chrono::milliseconds limit) const;
    // Joins the thread, waiting for its body however long: for teardown,
    // never on the GUI thread of a running window.
    void join();

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable ended_;
    bool body_done_ = true;
    std::thread thread_;
};

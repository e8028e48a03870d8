#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace vel {
class exception_holder;
class semaphore;
} // namespace vel

namespace hw {

// A worker thread of a device core (capture, close, firmware update). Its body
// runs inside a catch-all handler: what escapes is kept in the core's
// exception holder and the core's event is notified, so nothing leaves the
// thread. The core tells the body to stop; the thread is joined at the latest
// when this object goes, so declare it after the members the body uses.
//
// One thread starts, joins and restarts it (a core's sequence); any thread
// may ask busy() meanwhile.
class core_thread
{
public:
    core_thread() = default;
    ~core_thread();
    core_thread(const core_thread&) = delete;
    core_thread& operator=(const core_thread&) = delete;

    // Joins a previous thread first. holder and event must outlive the thread.
    void start(std::function<void()> body, vel::exception_holder& holder, vel::semaphore& event);
    void join();
    // Waits up to limit for the body to end, then joins its thread: true.
    // False when it still runs after the limit; the thread is left running.
    bool join_within(std::chrono::milliseconds limit);
    bool joinable() const;
    // True from start until the body has ended and what escaped it is in the
    // holder: once false, the holder may be read.
    bool busy() const { return state_->runs.load() > 0; }

private:
    // Made once and never replaced, so a reader never finds it changing
    // under it. Shared with the thread: a body that released its own core
    // still writes it after the core is gone.
    // Runs started and not yet ended: a body that starts its own thread
    // again ends after the new run began.
    struct state
    {
        std::atomic<int> runs{0};
        std::mutex mutex;
        std::condition_variable ended;

        void run_ended();
    };

    void join_locked();

    const std::shared_ptr<state> state_ = std::make_shared<state>();
    // Guards thread_ against a joinable() or join() of another thread.
    mutable std::mutex thread_mutex_;
    std::thread thread_;
};

} // namespace hw

#pragma once

#include <atomic>
#include <functional>
#include <memory>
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
    bool joinable() const { return thread_.joinable(); }
    // True from start until the body has ended and what escaped it is in the
    // holder: once false, the holder may be read.
    bool busy() const { return *busy_; }

private:
    std::thread thread_;
    // Shared with the thread: a body that released its own core still
    // writes it after the core is gone.
    std::shared_ptr<std::atomic<bool>> busy_ = std::make_shared<std::atomic<bool>>(false);
};

} // namespace hw

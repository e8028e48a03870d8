/*
 * Runs one callable at a time on its own thread and keeps two moments apart: the body's end,
 * reported by body_done_ and ended_, and the thread's end, settled by a join. start clears the
 * flag, the new thread sets it after the body, and the joining calls then take the handle out of
 * thread_. One mutex guards both the flag and the handle.
 */
#include "highlevel/workspace/device_job.h"

#include "vel_cpp/utils/vel_assert.h"

#include <QDebug>

#include <exception>

device_job::~device_job()
{
    join();
}

void device_job::start(std::function<void()> body, std::function<void()> ended)
{
    // Held until thread_ is assigned: even a body that returns at once waits for this lock before
    // it sets body_done_, so join_if_ended cannot see the end while the handle is still empty.
    std::lock_guard<std::mutex> lock(mutex_);
    VEL_ASSERT(!thread_.joinable());
    body_done_ = false;
    try {
        thread_ = std::thread([this, body = std::move(body), ended = std::move(ended)] {
            try {
                body();
            } catch (const std::exception& e) {
                qWarning() << "Device job failed:" << e.what();
            } catch (...) {
                qWarning() << "Device job failed";
            }
            {
                // Told under the lock: once a waiter sees the end, nothing of
                // this object is touched any more.
                std::lock_guard<std::mutex> done(mutex_);
                body_done_ = true;
                ended_.notify_all();
            }
            if (ended) {
                ended();
            }
        });
    } catch (...) {
        // No thread came into being, so nothing else would set the flag again and wait_ended would
        // run into its limit.
        body_done_ = true;
        throw;
    }
}

bool device_job::running() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return !body_done_;
}

bool device_job::join_if_ended()
{
    std::thread ending;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!body_done_) {
            return false;
        }
        ending.swap(thread_);
    }
    if (ending.joinable()) {
        ending.join();
    }
    return true;
}

bool device_job::wait_ended(std::chrono::milliseconds limit) const
{
    std::unique_lock<std::mutex> lock(mutex_);
    return ended_.wait_for(lock, limit, [this] { return body_done_; });
}

void device_job::join()
{
    std::thread ending;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The handle is taken under the lock but joined after its release: the thread needs the
        // same mutex to report its end, so a join inside this block could deadlock.
        ending.swap(thread_);
    }
    if (ending.joinable()) {
        ending.join();
    }
}

/*
 * Runs a body on a worker thread and lets the owner wait for it, with or without a time limit. A
 * count of unfinished runs sits in a state block shared with the thread, so the thread can report
 * its end even after the owner is gone.
 */
#include "features/devices/core_thread.h"

#include "vel_cpp/utils/vel_exception_holder.h"
#include "vel_cpp/utils/vel_semaphore.h"

namespace hw {

core_thread::~core_thread()
{
    join();
}

void core_thread::start(std::function<void()> body, vel::exception_holder& holder, vel::semaphore& event)
{
    std::lock_guard<std::mutex> lock(thread_mutex_);
    join_locked();
    // Counted before the thread exists, so a quick body cannot take the count below zero.
    ++state_->runs;
    try {
        thread_ = std::thread([shared = state_, body = std::move(body), &holder, &event] {
            try {
                body();
            } catch (...) {
                // Captured before the count drops and the event fires, so whoever sees either
                // finds the exception held.
                holder.capture();
                shared->run_ended();
                event.notify();
                return;
            }
            shared->run_ended();
        });
    } catch (...) {
        // No thread: nothing runs that the flag could stand for.
        state_->run_ended();
        throw;
    }
}

void core_thread::join()
{
    std::lock_guard<std::mutex> lock(thread_mutex_);
    join_locked();
}

void core_thread::join_locked()
{
    if (!thread_.joinable()) {
        return;
    }
    if (thread_.get_id() == std::this_thread::get_id()) {
        // The body released its own core: it ends right after this.
        thread_.detach();
        return;
    }
    thread_.join();
}

bool core_thread::join_within(std::chrono::milliseconds limit)
{
    {
        std::unique_lock<std::mutex> lock(state_->mutex);
        if (!state_->ended.wait_for(lock, limit, [this] { return state_->runs.load() == 0; })) {
            return false;
        }
    }
    join();
    return true;
}

void core_thread::state::run_ended()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Changed under the mutex: otherwise a waiter in join_within could test the count, then
        // miss the notification.
        --runs;
    }
    ended.notify_all();
}

bool core_thread::joinable() const
{
    std::lock_guard<std::mutex> lock(thread_mutex_);
    return thread_.joinable();
}

} // namespace hw

#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace annotations {

// One computation handed to a computation_pool. Its body runs at most once,
// on a worker, and only when the computation was not cancelled before it
// started; a body that runs reads keep_going() to end early.
class computation
{
public:
    explicit computation(std::function<void(const computation&)> body) : body_(std::move(body)) {}
    computation(const computation&) = delete;
    computation& operator=(const computation&) = delete;

    // A queued computation never starts; a running one sees keep_going() false.
    void cancel() { cancelled_.store(true); }
    bool keep_going() const { return !cancelled_.load(); }

private:
    friend class computation_pool;

    std::function<void(const computation&)> body_;
    std::atomic<bool> cancelled_{false};
    // Under the pool's lock.
    bool started_ = false;
    bool finished_ = false;
};

// The workers that compute the time blocks of a workspace. Threads start
// only when queued work needs one, up to max_threads, so that a workspace
// without measured blocks has none. All queued and running work is cancelled
// in one step (a closing workspace, new data for every block) instead of
// block by block while the workers go on starting the next ones.
class computation_pool
{
public:
    explicit computation_pool(unsigned max_threads);
    // Cancels every computation, waits for the running ones, joins the
    // workers. Never called on a worker.
    ~computation_pool();
    computation_pool(const computation_pool&) = delete;
    computation_pool& operator=(const computation_pool&) = delete;

    // Queues in order, under one lock. Throws std::system_error when no
    // worker runs and none can be started: nothing of the call is queued then.
    void submit(const std::shared_ptr<computation>& work);
    void submit(const std::vector<std::shared_ptr<computation>>& work);

    // Cancels every queued computation (which then leaves the queue) and
    // every running one; returns the running ones, which end within one
    // step of their walk. Waits for nothing.
    std::vector<std::shared_ptr<computation>> cancel_all();
    // Returns once `work` is not running: it ended or never started. A
    // computation still queued is not waited for (cancel it first).
    void wait_ended(const computation& work);
    // cancel_all, then wait_ended for each computation that was running.
    void cancel_all_and_wait();

    // Some computation is queued or running.
    bool busy() const;
    std::size_t queued() const;
    std::size_t thread_count() const;

private:
    void work_loop();
    void start_workers_locked();

    const unsigned max_threads_;
    mutable std::mutex mutex_;
    std::condition_variable work_available_;
    std::condition_variable work_ended_;
    std::deque<std::shared_ptr<computation>> queue_;
    std::vector<std::shared_ptr<computation>> running_;
    std::vector<std::thread> workers_;
    std::size_t idle_workers_ = 0;
    bool stopping_ = false;
};

} // namespace annotations

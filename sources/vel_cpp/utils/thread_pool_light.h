#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <queue>
#include <thread>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace BS {

// A fixed set of worker threads that run submitted tasks in order of
// submission. The destructor waits for every queued task, then joins.
class thread_pool_light
{
public:
    // thread_count 0 takes the hardware concurrency (at least one thread).
    explicit thread_pool_light(unsigned thread_count = 0)
    {
        if (thread_count == 0)
            thread_count = std::max(1u, std::thread::hardware_concurrency());
        workers_.reserve(thread_count);
        for (unsigned i = 0; i < thread_count; ++i)
            workers_.emplace_back([this] { worker_loop(); });
    }

    thread_pool_light(const thread_pool_light&) = delete;
    thread_pool_light& operator=(const thread_pool_light&) = delete;

    ~thread_pool_light()
    {
        wait_for_tasks();
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        task_available_.notify_all();
        for (std::thread& worker : workers_)
            worker.join();
    }

    std::size_t get_thread_count() const { return workers_.size(); }

    // Queues f(args...); the future carries its result or its exception.
    template <typename F, typename... A>
    auto submit(F&& f, A&&... args) -> std::future<std::invoke_result_t<std::decay_t<F>, std::decay_t<A>...>>
    {
        using result_t = std::invoke_result_t<std::decay_t<F>, std::decay_t<A>...>;
        auto task = std::make_shared<std::packaged_task<result_t()>>(
            [f = std::forward<F>(f), bound = std::make_tuple(std::forward<A>(args)...)]() mutable {
                return std::apply(f, std::move(bound));
            });
        std::future<result_t> result = task->get_future();
        {
            std::lock_guard<std::mutex> lock(mutex_);
            tasks_.emplace([task] { (*task)(); });
        }
        task_available_.notify_one();
        return result;
    }

    // Returns once no task is queued or running.
    void wait_for_tasks()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        tasks_done_.wait(lock, [this] { return tasks_.empty() && running_ == 0; });
    }

private:
    void worker_loop()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            task_available_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
            if (tasks_.empty())
                return; // stopping, and nothing left to run
            std::function<void()> task = std::move(tasks_.front());
            tasks_.pop();
            ++running_;
            lock.unlock();
            task(); // a packaged_task keeps any exception for its future
            lock.lock();
            --running_;
            if (tasks_.empty() && running_ == 0)
                tasks_done_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable task_available_;
    std::condition_variable tasks_done_;
    std::queue<std::function<void()>> tasks_;
    std::size_t running_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};

} // namespace BS

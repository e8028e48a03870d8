#include "features/annotations/computation_pool.h"

#include <algorithm>
#include <system_error>

namespace annotations {

computation_pool::computation_pool(unsigned max_threads) : max_threads_(std::max(1u, max_threads)) {}

computation_pool::~computation_pool()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        for (const auto& work : queue_)
            work->cancel();
        queue_.clear();
        for (const auto& work : running_)
            work->cancel();
    }
    work_available_.notify_all();
    for (std::thread& worker : workers_)
        worker.join();
}

void computation_pool::submit(const std::shared_ptr<computation>& work)
{
    submit(std::vector<std::shared_ptr<computation>>{work});
}

void computation_pool::submit(const std::vector<std::shared_ptr<computation>>& work)
{
    if (work.empty())
        return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        queue_.insert(queue_.end(), work.begin(), work.end());
        try {
            start_workers_locked();
        } catch (...) {
            // Without a worker the queue would never move: the caller hears of it.
            queue_.erase(queue_.end() - static_cast<std::ptrdiff_t>(work.size()), queue_.end());
            throw;
        }
    }
    if (work.size() == 1)
        work_available_.notify_one();
    else
        work_available_.notify_all();
}

// One more worker for each queued computation no idle worker will take, up
// to the limit. A worker that cannot be started is not needed while another
// runs; without any, the failure goes to the caller.
void computation_pool::start_workers_locked()
{
    while (queue_.size() > idle_workers_ && workers_.size() < max_threads_) {
        try {
            workers_.emplace_back([this] { work_loop(); });
        } catch (const std::system_error&) {
            if (workers_.empty())
                throw;
            return;
        }
        ++idle_workers_;
    }
}

void computation_pool::work_loop()
{
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        work_available_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (stopping_)
            return;
        std::shared_ptr<computation> work = std::move(queue_.front());
        queue_.pop_front();
        // Checked under the lock: a cancel followed by wait_ended either
        // finds the computation started or keeps it from starting.
        if (!work->keep_going())
            continue;
        work->started_ = true;
        running_.push_back(work);
        --idle_workers_;
        lock.unlock();
        try {
            work->body_(*work);
        } catch (...) {
            // A body ends its own failures; whatever escapes ends only it.
        }
        lock.lock();
        work->finished_ = true;
        running_.erase(std::find(running_.begin(), running_.end(), work));
        ++idle_workers_;
        work_ended_.notify_all();
    }
}

std::vector<std::shared_ptr<computation>> computation_pool::cancel_all()
{
    std::deque<std::shared_ptr<computation>> dropped;
    std::vector<std::shared_ptr<computation>> running;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const auto& work : queue_)
            work->cancel();
        dropped.swap(queue_);
        for (const auto& work : running_)
            work->cancel();
        running = running_;
    }
    // The queue's last references (and the blocks' bodies they hold) go
    // outside the lock.
    return running;
}

void computation_pool::wait_ended(const computation& work)
{
    std::unique_lock<std::mutex> lock(mutex_);
    work_ended_.wait(lock, [&work] { return !work.started_ || work.finished_; });
}

void computation_pool::cancel_all_and_wait()
{
    for (const auto& work : cancel_all())
        wait_ended(*work);
}

bool computation_pool::busy() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return !queue_.empty() || !running_.empty();
}

std::size_t computation_pool::queued() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return queue_.size();
}

std::size_t computation_pool::thread_count() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return workers_.size();
}

} // namespace annotations

#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace vel {

// A callback that worker threads call while its owner replaces it. A call
// runs the function that was current when it began; set() returns only once
// no call of an earlier function is still running, so whatever that function
// reaches (a window that clears its callback in its destructor) may go right
// after. A replacement made from inside a call, on the calling thread, does
// not wait for that call. An empty function stands for one that does nothing.
template <class... Args>
class guarded_callback
{
public:
    using function = std::function<void(Args...)>;

    explicit guarded_callback(function callback = {}) : current_(make(std::move(callback))) {}
    guarded_callback(const guarded_callback&) = delete;
    guarded_callback& operator=(const guarded_callback&) = delete;

    void set(function callback)
    {
        auto replacement = make(std::move(callback));
        std::unique_lock<std::mutex> lock(mutex_);
        current_ = std::move(replacement);
        const std::uint64_t replaced_before = ++generation_;
        const std::thread::id self = std::this_thread::get_id();
        calls_ended_.wait(lock, [&] {
            return std::none_of(calls_.begin(), calls_.end(), [&](const call& running) {
                return running.generation < replaced_before && running.thread != self;
            });
        });
    }

    void operator()(Args... args)
    {
        std::shared_ptr<const function> callback;
        std::uint64_t id = 0;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            callback = current_;
            id = ++last_call_id_;
            calls_.push_back({id, generation_, std::this_thread::get_id()});
        }
        const call_end end{*this, id};
        (*callback)(std::forward<Args>(args)...);
    }

private:
    struct call
    {
        std::uint64_t id;
        std::uint64_t generation;
        std::thread::id thread;
    };

    // Takes the call off the list however it ends, and wakes a waiting set().
    struct call_end
    {
        guarded_callback& owner;
        std::uint64_t id;

        ~call_end()
        {
            {
                std::lock_guard<std::mutex> lock(owner.mutex_);
                owner.calls_.erase(std::find_if(owner.calls_.begin(), owner.calls_.end(),
                                                [this](const call& running) { return running.id == id; }));
            }
            owner.calls_ended_.notify_all();
        }
    };

    static std::shared_ptr<const function> make(function callback)
    {
        if (!callback) {
            callback = [](Args...) {};
        }
        return std::make_shared<const function>(std::move(callback));
    }

    std::mutex mutex_;
    std::condition_variable calls_ended_;
    // Each call holds its function: a replacement never destroys it under it.
    std::shared_ptr<const function> current_;
    std::uint64_t generation_ = 0;
    std::uint64_t last_call_id_ = 0;
    std::vector<call> calls_;
};

} // namespace vel

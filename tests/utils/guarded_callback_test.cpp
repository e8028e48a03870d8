// A callback replaced while other threads call it: the replacement waits for
// the calls of the old function, never for its own.

#include "vel_cpp/utils/vel_guarded_callback.h"

#include "common/wait_until.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// What happened, in order, from any thread.
class event_log
{
public:
    void add(const std::string& event)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        events_.push_back(event);
    }
    std::vector<std::string> events() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return events_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> events_;
};

// The old function is running on one thread when another replaces it; calls
// made meanwhile from a third thread already reach the new one. The
// replacement returns only after the old call has ended.
TEST(GuardedCallback, ReplacingWaitsForTheRunningCallOfTheOldFunction)
{
    event_log log;
    std::atomic<bool> old_entered{false};
    std::atomic<bool> release_old{false};
    std::atomic<int> new_calls{0};
    // Only the first call blocks: later ones may still come before the
    // replacement.
    vel::guarded_callback<int> callback([&](int call) {
        if (call != 1)
            return;
        old_entered = true;
        while (!release_old)
            std::this_thread::yield();
        log.add("old call ended");
    });

    auto old_call = std::async(std::launch::async, [&] { callback(1); });
    ASSERT_TRUE(test_wait::until([&] { return old_entered.load(); }));
    auto replacing = std::async(std::launch::async, [&] {
        callback.set([&](int) { ++new_calls; });
        log.add("replaced");
    });
    // Once a call reaches the new function, the replacement is made: it
    // either returned at once, or waits for the old call.
    ASSERT_TRUE(test_wait::until([&] {
        callback(2);
        return new_calls.load() > 0;
    }));
    release_old = true;
    old_call.get();
    replacing.get();
    EXPECT_EQ(log.events(), (std::vector<std::string>{"old call ended", "replaced"}));
}

// A callback that replaces itself (or clears the callback) from inside its
// call does not wait for that very call.
TEST(GuardedCallback, ReplacingFromInsideACallDoesNotWaitForItself)
{
    auto callback = std::make_shared<vel::guarded_callback<>>();
    std::atomic<int> new_calls{0};
    callback->set([callback, &new_calls] { callback->set([&new_calls] { ++new_calls; }); });
    std::atomic<bool> returned{false};
    // On a thread of its own, left behind if it never returns, so that a
    // wait for itself fails the test instead of hanging the program.
    std::thread([callback, &returned] {
        (*callback)();
        returned = true;
    }).detach();
    ASSERT_TRUE(test_wait::until([&] { return returned.load(); }));
    (*callback)();
    EXPECT_EQ(new_calls, 1);
}

TEST(GuardedCallback, EmptyFunctionDoesNothing)
{
    vel::guarded_callback<const std::string&> callback;
    EXPECT_NO_THROW(callback("6403121A00001"));
    std::string seen;
    callback.set([&](const std::string& serial) { seen = serial; });
    callback("6403121A00001");
    EXPECT_EQ(seen, "6403121A00001");
    callback.set(nullptr);
    EXPECT_NO_THROW(callback("6403121A00002"));
    EXPECT_EQ(seen, "6403121A00001");
}

} // namespace

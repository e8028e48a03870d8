/*
 * Exercises the thread pool through submit, which queues a callable with its arguments and returns
 * a future. The task's result, or the exception it threw, comes out of that future's get().
 */
#include "vel_cpp/utils/thread_pool_light.h"
#include "vel_cpp/utils/vel_semaphore.h"

#include "common/wait_until.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

TEST(ThreadPoolLight, SubmitReturnsResultsThroughFutures)
{
    BS::thread_pool_light pool(2);
    EXPECT_EQ(pool.get_thread_count(), 2u);

    auto sum = pool.submit([](int a, int b) { return a + b; }, 2, 40);
    auto text = pool.submit([](const std::string& s) { return s + "!"; }, std::string("done"));
    std::atomic<bool> ran{false};
    auto nothing = pool.submit([&ran] { ran = true; });

    EXPECT_EQ(sum.get(), 42);
    EXPECT_EQ(text.get(), "done!");
    nothing.get();
    EXPECT_TRUE(ran);
}

TEST(ThreadPoolLight, TaskExceptionReachesTheFuture)
{
    // With one thread, a worker lost to the exception would leave nobody to run the second task.
    BS::thread_pool_light pool(1);
    auto failing = pool.submit([]() -> int { throw std::runtime_error("parse failed"); });
    EXPECT_THROW(failing.get(), std::runtime_error);
    // The worker survives the exception.
    EXPECT_EQ(pool.submit([] { return 7; }).get(), 7);
}

TEST(ThreadPoolLight, TwoWorkersRunTasksAtTheSameTime)
{
    BS::thread_pool_light pool(2);
    vel::semaphore first_started(1, 0);
    vel::semaphore second_started(1, 0);
    // Each task announces itself and then waits for the other. Run one after the other, the first
    // would time out and return false; the limit turns a hang into a failure.
    auto first = pool.submit([&] {
        first_started.notify();
        return second_started.wait(vel::timeout{test_wait::generous_ms, false});
    });
    auto second = pool.submit([&] {
        second_started.notify();
        return first_started.wait(vel::timeout{test_wait::generous_ms, false});
    });
    EXPECT_TRUE(first.get());
    EXPECT_TRUE(second.get());
}

TEST(ThreadPoolLight, WaitForTasksAndDestructorFinishEveryQueuedTask)
{
    // Declared outside the block so that it outlives the pool, whose last tasks still write to it.
    std::atomic<int> done{0};
    {
        BS::thread_pool_light pool(3);
        for (int i = 0; i < 50; ++i)
            pool.submit([&done] {
                // Keeps tasks queued when wait_for_tasks is called: 50 tasks on 3 threads take at
                // least 17 rounds of 200 microseconds.
                std::this_thread::sleep_for(std::chrono::microseconds(200));
                ++done;
            });
        pool.wait_for_tasks();
        EXPECT_EQ(done, 50);

        // Nothing waits for these: the closing brace destroys the pool, which must finish them
        // first to reach 50 + 50.
        for (int i = 0; i < 50; ++i)
            pool.submit([&done] { ++done; });
    }
    EXPECT_EQ(done, 100);
}

TEST(ThreadPoolLight, ZeroThreadsMeansAtLeastOne)
{
    BS::thread_pool_light pool(0);
    EXPECT_GE(pool.get_thread_count(), 1u);
    EXPECT_EQ(pool.submit([] { return 1; }).get(), 1);
}

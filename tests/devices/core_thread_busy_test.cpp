// A core thread tells when its body has ended, so that the core's owner knows
// when the exception holder may be read.

#include "common/wait_until.h"
#include "features/devices/core_thread.h"
#include "hw/exception.h"
#include "vel_cpp/utils/vel_exception_holder.h"
#include "vel_cpp/utils/vel_semaphore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>

namespace {

TEST(CoreThreadBusy, FromStartUntilTheBodyAndItsErrorAreDone)
{
    vel::exception_holder errors;
    vel::semaphore event(1, 0);
    std::atomic<bool> release{false};
    hw::core_thread worker;
    EXPECT_FALSE(worker.busy());
    worker.start(
        [&] {
            while (!release)
                std::this_thread::yield();
            throw hw::exception(hw::HW_busy);
        },
        errors, event);
    EXPECT_TRUE(worker.busy());
    release = true;
    ASSERT_TRUE(test_wait::until([&] { return !worker.busy(); }));
    EXPECT_THROW(errors.rethrow_if_set(), hw::exception);

    worker.start([] {}, errors, event);
    ASSERT_TRUE(test_wait::until([&] { return !worker.busy(); }));
}

// The workspace asks whether a firmware update runs while the core's owner
// starts its threads again: what the askers read never changes under them.
// AddressSanitizer only rarely catches a flag freed under a reader;
// scripts/tsan.sh reports such a race every time.
TEST(CoreThreadBusy, AskedFromOtherThreadsWhileTheOwnerStartsAgain)
{
    vel::exception_holder errors;
    vel::semaphore event(1, 0);
    hw::core_thread worker;
    std::atomic<bool> done{false};
    auto ask = [&] {
        while (!done) {
            (void)worker.busy();
            (void)worker.joinable();
        }
    };
    auto first = std::async(std::launch::async, ask);
    auto second = std::async(std::launch::async, ask);
    for (int run = 0; run < 200; ++run)
        worker.start([] {}, errors, event);
    worker.join();
    done = true;
    first.get();
    second.get();
    EXPECT_FALSE(worker.busy());
}

// A body that starts its own thread again ends after the new run began: the
// thread stays busy until the new run has ended too.
TEST(CoreThreadBusy, BodyStartingItsThreadAgainStaysBusyUntilTheNewRunEnds)
{
    vel::exception_holder errors;
    vel::semaphore event(1, 0);
    hw::core_thread worker;
    std::atomic<bool> release{false};
    std::atomic<bool> first_ended{false};
    worker.start(
        [&] {
            worker.start(
                [&] {
                    while (!release)
                        std::this_thread::yield();
                },
                errors, event);
            first_ended = true;
        },
        errors, event);
    ASSERT_TRUE(test_wait::until([&] { return first_ended.load(); }));
    EXPECT_TRUE(worker.busy());
    release = true;
    ASSERT_TRUE(test_wait::until([&] { return !worker.busy(); }));
    worker.join();
}

// A bounded join: a body still running after the limit is left running;
// one that ends is joined.
TEST(CoreThreadBusy, JoinWithinGivesUpOnARunningBodyAndJoinsAnEndedOne)
{
    vel::exception_holder errors;
    vel::semaphore event(1, 0);
    hw::core_thread worker;
    std::atomic<bool> release{false};
    worker.start(
        [&] {
            while (!release)
                std::this_thread::yield();
        },
        errors, event);
    EXPECT_FALSE(worker.join_within(std::chrono::milliseconds(1)));
    EXPECT_TRUE(worker.busy());
    EXPECT_TRUE(worker.joinable());
    release = true;
    EXPECT_TRUE(worker.join_within(std::chrono::milliseconds(test_wait::generous_ms)));
    EXPECT_FALSE(worker.joinable());
}

} // namespace

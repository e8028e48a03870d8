// A core thread tells when its body has ended, so that the core's owner knows
// when the exception holder may be read.

#include "common/wait_until.h"
#include "features/devices/core_thread.h"
#include "hw/exception.h"
#include "vel_cpp/utils/vel_exception_holder.h"
#include "vel_cpp/utils/vel_semaphore.h"

#include <gtest/gtest.h>

#include <atomic>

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

} // namespace

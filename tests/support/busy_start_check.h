#pragma once

#include "hw/exception.h"
#include "vel_cpp/utils/vel_exception_holder.h"

#include "common/wait_until.h"
#include "timing_override.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>

namespace test_support {

// The code of the hardware exception an action throws, -1 when none.
inline int thrown_code(const std::function<void()>& action)
{
    try {
        action();
    } catch (const hw::exception& e) {
        return static_cast<int>(e.code());
    }
    return -1;
}

// A start while the core's run waits for its trigger (state 4) gives up with
// "busy" once the previous run's limit has passed: it resets nothing of the
// waiting run, whose flags, status and error stay its own, and which ends on
// its stop. The core is an RM5 or PE6 core; start starts it again.
template <class Core>
void expect_start_busy_while_a_run_waits(Core& core, const std::function<void()>& start)
{
    const timing_override short_wait([](hw::timing_profile& timing) { timing.previous_run_wait_ms = 100; });
    auto second = std::async(std::launch::async, [&] { return thrown_code(start); });
    // The second start's answer, or the waiting run's flags reset under it.
    ASSERT_TRUE(test_wait::until([&] {
        return second.wait_for(std::chrono::seconds(0)) == std::future_status::ready || !core.cfg_done();
    }));
    EXPECT_TRUE(core.cfg_done());
    EXPECT_EQ(core.status.get().state, 4);
    EXPECT_EQ(thrown_code([&] { core.exception_holder.rethrow_if_set(); }), -1);
    core.stop();
    EXPECT_EQ(second.get(), hw::HW_busy);
    ASSERT_TRUE(test_wait::until([&] { return !core.capture_busy(); }));
    EXPECT_EQ(thrown_code([&] { core.exception_holder.rethrow_if_set(); }), hw::HW_aborted_by_user);
}

} // namespace test_support

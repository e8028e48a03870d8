/*
 * Checks that a false VEL_ASSERT ends the process, reporting expression, file and line, and a true
 * one continues.
 */
#include "vel_cpp/utils/vel_assert.h"

#include <gtest/gtest.h>

TEST(VelAssertDeathTest, ReportsExpressionAndSourceThenStops)
{
    int channels = 0;
    EXPECT_DEATH(VEL_ASSERT(channels > 0), "Assertion failed: channels > 0, file .*vel_assert_test.cpp, line [0-9]+");
}

TEST(VelAssert, PassingCheckDoesNothing)
{
    int channels = 3;
    VEL_ASSERT(channels > 0);
    SUCCEED();
}

/*
 * Runs the linked GoogleTest tests under one offscreen QApplication.
 */
#include "common/lsan_suppressions.h"
#include "common/test_env.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    const TestEnvironment environment;
    // QApplication reads this while being constructed, so it must be set before.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

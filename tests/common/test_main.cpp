/*
 * Runs the linked GoogleTest cases inside a private home, with a QCoreApplication alive
 * throughout.
 */
#include "common/lsan_suppressions.h"
#include "common/test_env.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    const TestEnvironment environment;
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

#include "singleinstance/instance_guard.h"

#include <QRegularExpression>
#include <QUuid>

#include <gtest/gtest.h>

namespace {

QString uniqueKey()
{
    return QStringLiteral("com.zelvaro.test.") + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

} // namespace

TEST(InstanceGuard, DerivedKeysAreStableSha1Texts)
{
    const QString key = QStringLiteral("com.velomar.zelvaro.1");
    const InstanceGuard guard(key);
    const QRegularExpression hex40(QStringLiteral("^[0-9a-f]{40}$"));
    EXPECT_TRUE(hex40.match(guard.semaphoreKey()).hasMatch());
    EXPECT_TRUE(hex40.match(guard.memoryKey()).hasMatch());
    EXPECT_NE(guard.semaphoreKey(), guard.memoryKey());
    EXPECT_EQ(guard.semaphoreKey(), InstanceGuard::derivedKey(key, QStringLiteral("_memLockKey")));
    EXPECT_EQ(InstanceGuard::derivedKey(key, QStringLiteral("_sharedmemKey")), guard.memoryKey());
    // SHA-1 of "abc": a known value.
    EXPECT_EQ(InstanceGuard::derivedKey(QStringLiteral("a"), QStringLiteral("bc")),
              QStringLiteral("a9993e364706816aba3e25717850c26c9cd0d89d"));
}

TEST(InstanceGuard, OneHolderAtATime)
{
    const QString key = uniqueKey();
    InstanceGuard first(key);
    EXPECT_FALSE(first.isAnotherRunning());
    ASSERT_TRUE(first.tryToRun());
    EXPECT_FALSE(first.isAnotherRunning()); // its own holder is not "another"
    EXPECT_TRUE(first.tryToRun());          // asking again keeps the guard

    {
        InstanceGuard second(key);
        EXPECT_TRUE(second.isAnotherRunning());
        EXPECT_FALSE(second.tryToRun());
    }
    // The failed attempt did not take the guard from its holder.
    InstanceGuard third(key);
    EXPECT_FALSE(third.tryToRun());

    first.release();
    EXPECT_TRUE(third.tryToRun());
}

TEST(InstanceGuard, DestructionFreesTheGuard)
{
    const QString key = uniqueKey();
    {
        InstanceGuard holder(key);
        ASSERT_TRUE(holder.tryToRun());
    }
    InstanceGuard next(key);
    EXPECT_TRUE(next.tryToRun());

    InstanceGuard other_key(uniqueKey());
    EXPECT_TRUE(other_key.tryToRun());
}

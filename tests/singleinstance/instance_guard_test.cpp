#include "singleinstance/instance_guard.h"

#include "singleinstance/local_peer.h"
#include "singleinstance/runtime_folder.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

namespace {

QString uniqueKey()
{
    return QStringLiteral("zt.") + QUuid::createUuid().toString(QUuid::Id128).left(12);
}

// Runs with the shared temporary folder pointed at the given one.
class ScopedTempFolder
{
public:
    explicit ScopedTempFolder(const QString& path) : saved_(qgetenv("TMPDIR"))
    {
        qputenv("TMPDIR", QFile::encodeName(path));
    }
    ~ScopedTempFolder()
    {
        if (saved_.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", saved_);
    }

private:
    QByteArray saved_;
};

} // namespace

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
    EXPECT_FALSE(third.isAnotherRunning());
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

// Another local user can create files in the shared temporary folder, so the
// guard and the socket must not have their fixed names there: they live in
// the user's own runtime folder.
TEST(InstanceGuard, GuardAndSocketLiveInTheUsersRuntimeFolder)
{
    QTemporaryDir shared_temp;
    ASSERT_TRUE(shared_temp.isValid());
    const ScopedTempFolder temp(shared_temp.path());
    ASSERT_EQ(QDir::tempPath(), shared_temp.path());

    const QString key = uniqueKey();
    InstanceGuard guard(key);
    ASSERT_TRUE(guard.tryToRun());
    InstanceGuard message_guard(key + QStringLiteral(".message"));
    ASSERT_TRUE(message_guard.tryToRun());
    LocalPeer peer;
    ASSERT_TRUE(peer.startListening(key));

    const QString runtime = privateRuntimeFolder();
    ASSERT_FALSE(runtime.isEmpty());
    EXPECT_EQ(guard.lockFilePath(), runtime + QLatin1Char('/') + key + QStringLiteral(".lock"));
    EXPECT_TRUE(QFileInfo::exists(guard.lockFilePath()));
    EXPECT_EQ(LocalPeer::serverPath(key), runtime + QLatin1Char('/') + key);
    EXPECT_TRUE(QFileInfo::exists(LocalPeer::serverPath(key)));
    EXPECT_EQ(QFileInfo(runtime).permissions() & 0x7077,
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_EQ(QDir(shared_temp.path())
                  .entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList());
}

// Without a runtime folder of the user's own there is no guard to take: the
// program starts, but never falls back to a shared folder.
TEST(InstanceGuard, WithoutAPrivateRuntimeFolderThereIsNoGuard)
{
    // Neither the folder named by the environment nor the fallback one in
    // the temporary folder can be had: both names are taken by plain files.
    QTemporaryDir shared_temp;
    ASSERT_TRUE(shared_temp.isValid());
    const ScopedTempFolder temp(shared_temp.path());
    const passwd* user = ::getpwuid(::getuid());
    ASSERT_NE(user, nullptr);
    const QString taken =
        shared_temp.path() + QStringLiteral("/runtime-") + QString::fromLocal8Bit(user->pw_name);
    const QString not_a_folder = shared_temp.path() + QStringLiteral("/not-a-folder");
    for (const QString& path : {taken, not_a_folder}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(not_a_folder));
    EXPECT_TRUE(privateRuntimeFolder().isEmpty());
    {
        InstanceGuard guard(uniqueKey());
        EXPECT_TRUE(guard.lockFilePath().isEmpty());
        EXPECT_FALSE(guard.isAnotherRunning());
        EXPECT_TRUE(guard.tryToRun());

        LocalPeer peer;
        EXPECT_FALSE(peer.startListening(uniqueKey()));
        QString error;
        EXPECT_FALSE(peer.sendInstanceArguments(uniqueKey(), {QStringLiteral("zelvaro")}, &error, 100));
        EXPECT_FALSE(error.isEmpty());
    }
    qputenv("XDG_RUNTIME_DIR", saved);
    EXPECT_EQ(QDir(shared_temp.path()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot),
              (QStringList{QStringLiteral("not-a-folder"), QFileInfo(taken).fileName()}));
}

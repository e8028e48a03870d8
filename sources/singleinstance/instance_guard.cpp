/*
 * Keeps one process per key running by means of a QLockFile held until release() or destruction.
 * The constructor works out the path and prepares the lock without taking it; tryToRun() takes it,
 * and isAnotherRunning() tests it with a second, short-lived lock object. An empty path leaves the
 * lock pointer null, which the methods treat as having no guard.
 */
#include "singleinstance/instance_guard.h"

#include "singleinstance/runtime_folder.h"

#include <QDebug>
#include <QLockFile>

namespace {

QString lockPathFor(const QString& key)
{
    const QString folder = privateRuntimeFolder();
    return folder.isEmpty() ? QString() : folder + QLatin1Char('/') + key + QStringLiteral(".lock");
}

std::unique_ptr<QLockFile> makeLock(const QString& path)
{
    if (path.isEmpty())
        return nullptr;
    auto lock = std::make_unique<QLockFile>(path);
    // Held for a whole run: never stale by age, only when its process is gone.
    lock->setStaleLockTime(0);
    return lock;
}

QString lockErrorText(QLockFile::LockError error)
{
    switch (error) {
    case QLockFile::PermissionError:
        return QStringLiteral("no permission to create the lock file");
    case QLockFile::UnknownError:
        return QStringLiteral("the lock file could not be created");
    case QLockFile::NoError:
    case QLockFile::LockFailedError:
        break;
    }
    return QString();
}

} // namespace

// The lock is built from lock_path_, so the members must stay declared in this order.
InstanceGuard::InstanceGuard(const QString& key)
    : key_(key), lock_path_(lockPathFor(key)), lock_(makeLock(lock_path_))
{}

InstanceGuard::~InstanceGuard()
{
    release();
}

bool InstanceGuard::isAnotherRunning()
{
    // Our own lock would make the probe fail too and look like another holder.
    if (!lock_ || lock_->isLocked())
        return false;
    QLockFile probe(lock_path_);
    probe.setStaleLockTime(0);
    if (probe.tryLock(0)) {
        probe.unlock();
        return false;
    }
    // Other errors, such as missing permission, do not prove that there is a holder.
    return probe.error() == QLockFile::LockFailedError;
}

bool InstanceGuard::tryToRun()
{
    if (!lock_) {
        qWarning().noquote() << QStringLiteral(
                                    "No private runtime folder: %1 runs without its single-instance guard")
                                    .arg(key_);
        return true;
    }
    if (lock_->isLocked() || lock_->tryLock(0))
        return true;
    if (lock_->error() == QLockFile::LockFailedError)
        return false;
    qWarning().noquote() << QStringLiteral("Could not take the run guard %1 (%2): it runs without it")
                                .arg(key_, lockErrorText(lock_->error()));
    return true;
}

void InstanceGuard::release()
{
    if (lock_ && lock_->isLocked())
        lock_->unlock();
}

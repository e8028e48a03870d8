#include "singleinstance/instance_guard.h"

#include <QCryptographicHash>
#include <QDebug>

namespace {

constexpr int segment_size_bytes = 8;

} // namespace

QString InstanceGuard::derivedKey(const QString& key, const QString& suffix)
{
    QCryptographicHash hash(QCryptographicHash::Sha1);
    hash.addData(key.toUtf8());
    hash.addData(suffix.toUtf8());
    return QString::fromLatin1(hash.result().toHex());
}

InstanceGuard::InstanceGuard(const QString& key)
    : key_(key), semaphore_key_(derivedKey(key, QStringLiteral("_memLockKey"))),
      memory_key_(derivedKey(key, QStringLiteral("_sharedmemKey"))), shared_memory_(memory_key_),
      semaphore_(semaphore_key_, 1)
{
    // A process that died while holding the guard leaves a segment nobody is
    // attached to; attaching and detaching once removes it.
    semaphore_.acquire();
    {
        QSharedMemory scratch(memory_key_);
        scratch.attach();
    }
    semaphore_.release();
}

InstanceGuard::~InstanceGuard()
{
    release();
}

bool InstanceGuard::isAnotherRunning()
{
    if (shared_memory_.isAttached())
        return false;
    semaphore_.acquire();
    const bool attached = shared_memory_.attach();
    if (attached)
        shared_memory_.detach();
    semaphore_.release();
    return attached;
}

bool InstanceGuard::tryToRun()
{
    if (shared_memory_.isAttached())
        return true; // this guard holds it already
    if (isAnotherRunning())
        return false;
    semaphore_.acquire();
    bool created = shared_memory_.create(segment_size_bytes);
    if (!created && shared_memory_.error() == QSharedMemory::AlreadyExists) {
        // The system names segments after the key file's place on disk; a
        // segment abandoned by a killed process whose key file was deleted
        // since can stand in the way of a new key file. Nobody is attached
        // to it: one attach and detach removes it.
        {
            QSharedMemory abandoned(memory_key_);
            abandoned.attach();
        }
        created = shared_memory_.create(segment_size_bytes);
    }
    semaphore_.release();
    if (!created) {
        qWarning().noquote()
            << QStringLiteral("Could not take the run guard %1: %2").arg(key_, shared_memory_.errorString());
        release();
        return false;
    }
    return true;
}

void InstanceGuard::release()
{
    semaphore_.acquire();
    if (shared_memory_.isAttached())
        shared_memory_.detach();
    semaphore_.release();
}

#pragma once

#include <QSharedMemory>
#include <QString>
#include <QSystemSemaphore>

// A run guard across processes: a named shared-memory segment whose existence
// means that an instance runs, and a named semaphore around every test and
// change of it.
class InstanceGuard
{
public:
    explicit InstanceGuard(const QString& key);
    ~InstanceGuard();

    InstanceGuard(const InstanceGuard&) = delete;
    InstanceGuard& operator=(const InstanceGuard&) = delete;

    // True when another process holds the guard.
    bool isAnotherRunning();
    // Takes the guard unless another process holds it; it stays taken until
    // release() or destruction.
    bool tryToRun();
    void release();

    // 40 lower-case hexadecimal characters of SHA-1 over key + suffix.
    static QString derivedKey(const QString& key, const QString& suffix);
    QString semaphoreKey() const { return semaphore_key_; }
    QString memoryKey() const { return memory_key_; }

private:
    const QString key_;
    const QString semaphore_key_;
    const QString memory_key_;
    QSharedMemory shared_memory_;
    QSystemSemaphore semaphore_;
};

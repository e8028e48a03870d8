#pragma once

#include <QString>

#include <memory>

class QLockFile;

// A run guard across the processes of one user: a lock file named after the
// key in the user's private runtime folder. The system lets go of the lock
// when its process ends, also when it is killed.
class InstanceGuard
{
public:
    explicit InstanceGuard(const QString& key);
    ~InstanceGuard();

    InstanceGuard(const InstanceGuard&) = delete;
    InstanceGuard& operator=(const InstanceGuard&) = delete;

    // True when another holder has the guard.
    bool isAnotherRunning();
    // Takes the guard unless another holder has it; it stays taken until
    // release() or destruction. Without a private runtime folder, or when the
    // lock file cannot be made, there is no guard to take: true, with a
    // warning, so the program still starts.
    bool tryToRun();
    void release();

    // "<runtime folder>/<key>.lock"; empty without a private runtime folder.
    QString lockFilePath() const { return lock_path_; }

private:
    const QString key_;
    const QString lock_path_;
    std::unique_ptr<QLockFile> lock_;
};

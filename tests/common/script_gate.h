#pragma once

// Holds a script inside one of its native calls, where no stop request
// reaches it, until the test lets it through: the script opens a named pipe
// for reading, which blocks until a writer opens it. With it a test shows
// that an operation returns while a script is still running, without
// counting on how fast anything happens: an operation that waited for the
// script would wait until the watchdog opens the gate, and forced() tells.

#include "common/wait_until.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

class script_gate
{
public:
    script_gate()
    {
        pipe_ = folder_.path() + QStringLiteral("/gate");
        marker_ = folder_.path() + QStringLiteral("/reached");
        created_ = ::mkfifo(QFile::encodeName(pipe_).constData(), 0600) == 0;
    }
    ~script_gate()
    {
        disarm();
        open(100);
    }
    script_gate(const script_gate&) = delete;
    script_gate& operator=(const script_gate&) = delete;

    bool valid() const { return created_ && folder_.isValid(); }

    // Script statements that note their arrival, then wait at the gate.
    QString script_statements() const
    {
        return QStringLiteral("Zelvaro.file_system_close(Zelvaro.file_system_open('%1', 'w'));"
                              "Zelvaro.file_system_open('%2', 'r');")
            .arg(marker_, pipe_);
    }
    // The same, for the first script to come only: once one has reached the
    // gate (and until forget_arrival), the statements let every script on.
    QString first_arrival_statements() const
    {
        return QStringLiteral("if (Zelvaro.file_system_open('%1', 'r') < 0) {").arg(marker_) +
               script_statements() + QStringLiteral("}");
    }
    // A decoder whose demo builder waits at the gate and that decodes
    // nothing: a demo run holds while it waits, until a stop and the gate.
    QString held_demo_decoder() const
    {
        return QStringLiteral("function on_build_demo_signals() {") + script_statements() +
               QStringLiteral("}\nfunction on_decode_signals(resume) {}\n");
    }
    // Writes that decoder as "held.js" into the script folder, made if missing.
    bool write_held_demo_decoder(const QString& folder) const
    {
        QFile script(QDir(folder).filePath(QStringLiteral("held.js")));
        return QDir().mkpath(folder) && script.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
               script.write(held_demo_decoder().toUtf8()) >= 0;
    }

    // A script has reached the gate (it is at the gate or about to be).
    bool reached() const { return QFile::exists(marker_); }
    // From now on reached() tells only of the next arrival.
    void forget_arrival() { QFile::remove(marker_); }

    // Lets the script waiting at the gate through; false when none came
    // within the limit.
    bool open(int limit_ms = test_wait::generous_ms)
    {
        return test_wait::until(
            [this] {
                const int fd = ::open(QFile::encodeName(pipe_).constData(), O_WRONLY | O_NONBLOCK);
                if (fd < 0)
                    return errno != ENXIO; // ENXIO: no reader yet
                ::close(fd);
                return true;
            },
            limit_ms);
    }

    // Opens the gate from another thread once the limit has passed, unless
    // disarmed first.
    void arm_watchdog(int limit_ms = test_wait::generous_ms)
    {
        // Armed again after a disarm: the previous watchdog has ended.
        disarm();
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = false;
        }
        watchdog_ = std::thread([this, limit_ms] {
            std::unique_lock<std::mutex> lock(mutex_);
            if (!disarmed_.wait_for(lock, std::chrono::milliseconds(limit_ms), [this] { return stop_; })) {
                forced_ = true;
                lock.unlock();
                open();
            }
        });
    }
    void disarm()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        disarmed_.notify_all();
        if (watchdog_.joinable())
            watchdog_.join();
    }
    // The watchdog had to open the gate.
    bool forced() const { return forced_; }

private:
    QTemporaryDir folder_;
    QString pipe_;
    QString marker_;
    bool created_ = false;
    std::mutex mutex_;
    std::condition_variable disarmed_;
    bool stop_ = false;
    std::atomic<bool> forced_{false};
    std::thread watchdog_;
};

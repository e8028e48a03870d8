#pragma once

// Runs one workspace file operation at a time (save, open, duplicate) on a
// worker thread, so that the window stays live while a large workspace is
// written or read. The caller holds the workspace it hands over read-only
// until the operation's end is reported, on the thread that owns the job.
// The workspace an open or a copy fills is built on that thread before the
// worker starts, and a failed one is deleted there.

#include <QObject>
#include <QString>

#include <functional>
#include <mutex>
#include <thread>

class Workspace;

class Workspace_file_job : public QObject
{
    Q_OBJECT

public:
    enum class kind { save, load, duplicate };

    struct result
    {
        kind what = kind::save;
        // The workspace read (save, duplicate); null for an open.
        Workspace* subject = nullptr;
        // The opened workspace or the copy, parentless and the receiver's to
        // own; null for a save and on failure.
        Workspace* made = nullptr;
        QString path;
        bool ok = false;
        bool out_of_memory = false;
        // What failed, for the user, when the operation did not tell them
        // itself (an open shows its own boxes); else empty.
        QString failure;
    };
    using done_fn = std::function<void(const result&)>;

    explicit Workspace_file_job(QObject* parent = nullptr);
    // Joins a running operation: a save or a copy is not cut short, so a
    // save either completes or leaves the file as it was; an open that
    // waits for this thread gives up. What it made and nobody took goes as
    // a discarded result does (see discard).
    ~Workspace_file_job() override;
    Workspace_file_job(const Workspace_file_job&) = delete;
    Workspace_file_job& operator=(const Workspace_file_job&) = delete;

    bool running() const { return worker_.joinable(); }
    // The open workspace that the running operation reads; null when idle or
    // for an open.
    Workspace* subject() const { return subject_; }

    // Each returns false, and does nothing, while an operation runs (and a
    // duplicate when its copy cannot be built); else `done` is called once
    // the worker has ended.
    bool save(Workspace* ws, const QString& path, done_fn done);
    bool load(const QString& path, done_fn done);
    bool duplicate(Workspace* source, done_fn done);

private:
    bool start(const result& first, std::function<void(result&)> work, done_fn done);
    void finish(const done_fn& done);
    // Deletes a workspace the caller did not take, once its scripts ended:
    // at once when none runs, else after they stopped in the background
    // (Workspace::close_later), at the latest with the job's parent.
    void discard(Workspace* ws);

    std::thread worker_;
    Workspace* subject_ = nullptr;
    std::mutex mutex_;
    // The worker's result, until finish() hands it on.
    result outcome_;
};

#include "highlevel/workspace/workspace_file_job.h"

#include "highlevel/workspace/workspace.h"

#include <QDebug>

#include <new>
#include <utility>

Workspace_file_job::Workspace_file_job(QObject* parent) : QObject(parent) {}

Workspace_file_job::~Workspace_file_job()
{
    if (worker_.joinable()) {
        qWarning() << "workspace file operation still running: waiting for its end";
        worker_.join();
    }
    std::lock_guard<std::mutex> lock(mutex_);
    delete outcome_.made;
}

bool Workspace_file_job::save(Workspace* ws, const QString& path, done_fn done)
{
    if (ws == nullptr) {
        return false;
    }
    result first;
    first.what = kind::save;
    first.subject = ws;
    first.path = path;
    return start(
        first, [](result& r) { r.ok = r.subject->saveFile(r.path); }, std::move(done));
}

bool Workspace_file_job::load(const QString& path, done_fn done)
{
    if (running()) {
        return false;
    }
    // Built here, so that it and the parts the reader builds belong to this
    // thread; the worker only fills them.
    auto* bare = new Workspace(nullptr);
    result first;
    first.what = kind::load;
    first.path = path;
    return start(
        first,
        [bare](result& r) {
            r.made = bare;
            r.ok = bare->loadFile(r.path);
        },
        std::move(done));
}

bool Workspace_file_job::duplicate(Workspace* source, done_fn done)
{
    if (source == nullptr) {
        return false;
    }
    result first;
    first.what = kind::duplicate;
    first.subject = source;
    return start(
        first,
        [](result& r) {
            r.made = r.subject->duplicate();
            r.ok = r.made != nullptr;
        },
        std::move(done));
}

bool Workspace_file_job::start(const result& first, std::function<void(result&)> work, done_fn done)
{
    if (running()) {
        return false;
    }
    subject_ = first.subject;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        outcome_ = first;
    }
    worker_ = std::thread([this, first, work = std::move(work), done = std::move(done)] {
        result r = first;
        try {
            work(r);
        } catch (const std::bad_alloc& e) {
            qWarning().noquote() << "workspace file operation out of memory:" << e.what();
            r.ok = false;
            r.out_of_memory = true;
        } catch (const std::exception& e) {
            qWarning().noquote() << "workspace file operation failed:" << e.what();
            r.ok = false;
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            outcome_ = r;
        }
        QMetaObject::invokeMethod(
            this, [this, done] { finish(done); }, Qt::QueuedConnection);
    });
    return true;
}

void Workspace_file_job::finish(const done_fn& done)
{
    // The worker posted this as its last step: it has ended, or ends now.
    worker_.join();
    result r;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        r = std::exchange(outcome_, result{});
    }
    subject_ = nullptr;
    if (!r.ok) {
        // A failed open leaves its bare workspace, a failed copy nothing.
        delete r.made;
        r.made = nullptr;
    }
    if (done) {
        done(r);
    } else {
        delete r.made;
    }
}

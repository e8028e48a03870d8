#include "highlevel/workspace/workspace_file_job.h"

#include "highlevel/workspace/workspace.h"
#include "highlevel/workspace/workspace_device.h"

#include <QDebug>

#include <new>
#include <system_error>
#include <utility>

Workspace_file_job::Workspace_file_job(QObject* parent) : QObject(parent) {}

Workspace_file_job::~Workspace_file_job()
{
    if (worker_.joinable()) {
        // An open may wait for this thread to build its parts: it gives up
        // instead, so that the join below does not wait for this thread.
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (outcome_.what == kind::load && outcome_.made != nullptr) {
                outcome_.made->give_up_load();
            }
        }
        qWarning() << "workspace file operation still running: waiting for its end";
        worker_.join();
    }
    Workspace* unclaimed = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        unclaimed = std::exchange(outcome_, result{}).made;
    }
    // Nobody took it: it goes as a discarded result does, so that decoders
    // an open or a copy started end in the background, not on this thread.
    discard(unclaimed);
}

bool Workspace_file_job::save(Workspace* ws, const QString& path, done_fn done)
{
    if (ws == nullptr || running()) {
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
    result first;
    first.what = kind::load;
    first.path = path;
    // Built here, so that it and the parts the reader builds belong to this
    // thread; the worker only fills them.
    first.made = new Workspace(nullptr);
    return start(
        first, [](result& r) { r.ok = r.made->loadFile(r.path); }, std::move(done));
}

bool Workspace_file_job::duplicate(Workspace* source, done_fn done)
{
    if (source == nullptr || running()) {
        return false;
    }
    result first;
    first.what = kind::duplicate;
    first.subject = source;
    // The copy and its parts are built here, on the thread they belong to:
    // the worker then waits for no other thread than the copy's writer, and
    // never for this one, which goes on painting the source meanwhile.
    try {
        first.made =
            new Workspace(QString::fromStdString(source->get_device()->get_serial_number()), nullptr);
    } catch (const std::exception& e) {
        qWarning().noquote() << "copy not built:" << e.what();
        return false;
    }
    return start(
        first, [](result& r) { r.ok = r.made->read_copy_of(*r.subject, &r.failure); }, std::move(done));
}

bool Workspace_file_job::start(const result& first, std::function<void(result&)> work, done_fn done)
{
    subject_ = first.subject;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        outcome_ = first;
    }
    try {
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
                if (r.failure.isEmpty()) {
                    r.failure =
                        tr("The operation stopped on an error: %1").arg(QString::fromLocal8Bit(e.what()));
                }
            }
            {
                std::lock_guard<std::mutex> lock(mutex_);
                outcome_ = r;
            }
            QMetaObject::invokeMethod(
                this, [this, done] { finish(done); }, Qt::QueuedConnection);
        });
    } catch (const std::system_error& e) {
        qWarning().noquote() << "workspace file operation not started:" << e.what();
        subject_ = nullptr;
        std::lock_guard<std::mutex> lock(mutex_);
        delete std::exchange(outcome_, result{}).made;
        return false;
    }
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
        // A failed open or copy goes here, on the thread its parts live in.
        discard(std::exchange(r.made, nullptr));
    }
    if (done) {
        done(r);
    } else {
        discard(r.made);
    }
}

void Workspace_file_job::discard(Workspace* ws)
{
    if (ws == nullptr) {
        return;
    }
    // A copy or an open may have started its decoders: they end in the
    // background rather than on this thread.
    if (ws->is_quiet()) {
        delete ws;
        return;
    }
    // Goes once they have ended, at the latest with the job's owner (a
    // window that closes serves no more events).
    ws->setParent(parent());
    ws->close_later();
}

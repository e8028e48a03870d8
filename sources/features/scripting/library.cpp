/*
 * Keeps a list of the .js entries in the script library folder current from a background thread
 * and hands out copies of it. Three locks split the work: one for the list, one for starting and
 * joining the thread, and one for the set of running libraries that the application's end has to
 * stop. Stopping is final, since the stop flag is never cleared.
 */
#include "features/scripting/library.h"

#include "features/scripting/source.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>

#include <algorithm>
#include <exception>
#include <set>

namespace script {

namespace {

// Started libraries, stopped by the application object's destruction.
std::mutex started_mutex;
std::set<library*> started;

void stop_started_libraries()
{
    std::set<library*> to_stop;
    {
        std::lock_guard<std::mutex> lock(started_mutex);
        // The set is emptied under the lock but stopped outside it, because stop() takes the same
        // mutex and would deadlock.
        to_stop.swap(started);
    }
    for (library* lib : to_stop)
        lib->stop();
}

} // namespace

library& library::instance()
{
    static library the_library;
    return the_library;
}

library::library() = default;

library::~library()
{
    stop();
}

void library::start()
{
    std::lock_guard<std::mutex> lock(thread_mutex);
    // A second start, or a start after stop(), does nothing.
    if (thread.joinable() || stop_requested)
        return;
    {
        std::lock_guard<std::mutex> started_lock(started_mutex);
        started.insert(this);
    }
    // Each start registers the routine again; a repeated run finds the set empty.
    qAddPostRoutine(stop_started_libraries);
    thread = std::thread([this] { run(); });
}

void library::stop()
{
    {
        std::lock_guard<std::mutex> started_lock(started_mutex);
        started.erase(this);
    }
    std::lock_guard<std::mutex> lock(thread_mutex);
    // The flag is set before the wake-up, so that the loop sees it and leaves instead of scanning
    // again.
    stop_requested = true;
    wake.notify();
    if (thread.joinable())
        thread.join();
}

void library::run()
{
    while (!stop_requested) {
        // A failed scan keeps the last list; the next one may succeed.
        try {
            rescan();
        } catch (const std::exception& e) {
            qWarning() << "Script library scan failed:" << e.what();
        }
        wake.wait(vel::timeout{rescan_period_ms, false});
    }
}

void library::rescan()
{
    const QString folder = library_folder();
    QDir dir(folder);
    if (!dir.exists())
        QDir().mkpath(folder);
    // Directories whose names end in .js are listed too, not just files.
    const QFileInfoList entries =
        dir.entryInfoList({QStringLiteral("*.js")}, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot,
                          QDir::Name | QDir::IgnoreCase);
    std::vector<script::descriptor> found;
    found.reserve(static_cast<std::size_t>(entries.size()));
    for (const QFileInfo& entry : entries)
        found.emplace_back(entry.fileName());

    // The folder is read before locking, so readers wait only for the swap. The old list, now in
    // found, is freed after the lock is released.
    std::lock_guard<std::mutex> lock(list_mutex);
    scripts.swap(found);
}

std::vector<script::descriptor> library::get_scripts(bool rescan_first)
{
    // An exception from this scan reaches the caller; only the thread's own loop catches it.
    if (rescan_first)
        rescan();
    std::lock_guard<std::mutex> lock(list_mutex);
    std::vector<script::descriptor> snapshot;
    snapshot.reserve(scripts.size());
    for (const script::descriptor& d : scripts)
        snapshot.emplace_back(d.file_name);
    return snapshot;
}

} // namespace script

/*
 * Runs a loop that takes a snapshot of the script library, builds a model from it when needed, and
 * sleeps until the idle time ends or a caller wakes it. Callers write requests (run_, pause_,
 * requested_filter) and the loop reports its state in running and paused, all under one mutex. A
 * model stays in in_flight from just before its signal until take() claims it, so whatever is
 * never claimed is deleted with the thread.
 */
#include "highlevel/scripts/wizard/common/supportedprotocols/protocolssupportedthread.h"

#include "features/scripting/library.h"

#include <QCoreApplication>

ProtocolsSupportedThread::ProtocolsSupportedThread(QObject* parent, script::capability capability_)
    : QThread(parent), capability(capability_)
{
}

ProtocolsSupportedThread::~ProtocolsSupportedThread()
{
    // abort() wakes the loop out of its idle sleep, and wait() lets run() finish before the
    // members it uses are destroyed. Only then is it certain that no more models join in_flight.
    abort();
    wait();
    QMutexLocker lock(&mutex);
    qDeleteAll(in_flight);
    in_flight.clear();
}

bool ProtocolsSupportedThread::isWorking() const
{
    QMutexLocker lock(&mutex);
    return running;
}

bool ProtocolsSupportedThread::isPaused() const
{
    QMutexLocker lock(&mutex);
    return running && paused;
}

bool ProtocolsSupportedThread::take(QStandardItemModel* model)
{
    QMutexLocker lock(&mutex);
    // False means the model is no longer kept here, and the caller must not dereference the
    // pointer.
    return in_flight.remove(model);
}

bool ProtocolsSupportedThread::launch()
{
    QMutexLocker lock(&mutex);
    // run() clears `running` shortly before the thread really ends; isRunning() covers that gap.
    if (running || isRunning())
        return false;
    // Set before start(), or the loop could see run_ still false and leave at once.
    run_ = true;
    pause_ = false;
    running = true;
    paused = false;
    start(QThread::InheritPriority);
    return true;
}

void ProtocolsSupportedThread::pause()
{
    QMutexLocker lock(&mutex);
    // Only a request: a build under way is finished first, and isPaused() turns true when the loop
    // reaches its pause.
    pause_ = true;
}

void ProtocolsSupportedThread::resume()
{
    QMutexLocker lock(&mutex);
    pause_ = false;
    wake.wakeAll();
}

void ProtocolsSupportedThread::abort()
{
    QMutexLocker lock(&mutex);
    run_ = false;
    pause_ = false;
    wake.wakeAll();
}

void ProtocolsSupportedThread::setFilter(const QString& filter)
{
    QMutexLocker lock(&mutex);
    // Only the latest text is kept, so several keystrokes during one build lead to a single
    // rebuild. Text set during a pause is used after resume().
    requested_filter = filter;
    wake.wakeAll();
}

QStandardItemModel* ProtocolsSupportedThread::build(const std::vector<script::descriptor>& snapshot,
                                                    const QString& filter) const
{
    auto* model = new QStandardItemModel;
    int position = 0;
    for (const script::descriptor& script : snapshot) {
        // Counted before the filters, so it stays the index in the snapshot. If the second of
        // three scripts is left out, the third gets position 2 in row 1.
        const int here = position++;
        if (!script.has_capability(capability))
            continue;
        if (!filter.isEmpty() && !script.name.contains(filter, Qt::CaseInsensitive))
            continue;
        auto* name = new QStandardItem(script.name);
        name->setData(here, position_role);
        name->setData(script.file_name, path_role);
        auto* version = new QStandardItem(script.version);
        version->setTextAlignment(Qt::AlignCenter);
        auto* capabilities = new QStandardItem;
        // A script that decodes and builds demo signals gets 1 + 8 = 9.
        const int mask = (script.has_capability(script::capability::decoder) ? 1 : 0) |
                         (script.has_capability(script::capability::trigger) ? 2 : 0) |
                         (script.has_capability(script::capability::signal_builder) ? 4 : 0) |
                         (script.has_capability(script::capability::demo_builder) ? 8 : 0) |
                         (script.has_capability(script::capability::pattern_generator) ? 16 : 0);
        capabilities->setData(mask, capabilities_role);
        capabilities->setTextAlignment(Qt::AlignCenter);
        model->appendRow({name, version, capabilities});
    }
    return model;
}

void ProtocolsSupportedThread::run()
{
    QThread* receiver_thread = parent() ? parent()->thread() : QCoreApplication::instance()->thread();
    bool first = true;
    std::size_t previous_count = 0;
    QString applied;
    while (true) {
        QString filter;
        {
            // The lock covers only the flags and the filter. It is released before the library is
            // read and the model built, so GUI calls do not wait for a build.
            QMutexLocker lock(&mutex);
            while (run_ && pause_) {
                paused = true;
                wake.wait(&mutex, 100);
            }
            paused = false;
            if (!run_)
                break;
            filter = requested_filter;
        }
        const std::vector<script::descriptor> snapshot = script::library::instance().get_scripts(false);
        // `first` makes even an empty library produce a model, as its count of 0 equals the
        // starting value.
        if (first || snapshot.size() != previous_count || filter != applied) {
            QStandardItemModel* model = build(snapshot, filter);
            // An object can only be moved away by the thread it lives in, so this has to happen
            // here, before the handover.
            model->moveToThread(receiver_thread);
            previous_count = snapshot.size();
            applied = filter;
            first = false;
            {
                // Registered before the signal, or the receiver's take() could come first and
                // refuse the model.
                QMutexLocker lock(&mutex);
                in_flight.insert(model);
            }
            emit modelChanged(model);
        }
        QMutexLocker lock(&mutex);
        // Tested under the lock that wait() releases, so a wake cannot slip in between. A filter
        // changed during the build differs from `applied` and is handled at once.
        if (run_ && !pause_ && requested_filter == applied)
            wake.wait(&mutex, idle_wait_ms);
    }
    QMutexLocker lock(&mutex);
    running = false;
    paused = false;
}

// Threads, pools and futures: what a QThread or a pool task did is handed
// to whoever waits for it, and what was done before a task was handed to a
// pool or a thread started is handed to the task. A pool hands over through
// its own lock, as Qt's pool does; a future through its shared state. Threads
// that Qt starts run as Qt's machinery (shim.h) apart from the program's code
// they call.

#include "shim.h"

#include <QFutureInterfaceBase>
#include <QFutureWatcherBase>
#include <QThread>
#include <QThreadPool>

#include <pthread.h>

#include <functional>
#include <map>
#include <mutex>
#include <thread>

using tsan_shim::next;
using tsan_shim::qt_machinery;

namespace {

// QThreads started by the program: whether the thread under each has
// returned from its start routine (everything Qt does on it is then done).
std::mutex qthreads_mutex;
std::map<const QThread*, bool> qthread_returned;
thread_local const QThread* starting_qthread = nullptr;

struct started_routine
{
    void* (*routine)(void*);
    void* argument;
    const QThread* qthread; // null: not started through QThread::start
    bool by_qt;
};

void* run_routine(void* context)
{
    const started_routine started = *static_cast<started_routine*>(context);
    if (started.by_qt) {
        tsan_shim::enter_qt_thread();
    }
    delete static_cast<started_routine*>(context);
    void* result = started.routine(started.argument);
    if (started.by_qt) {
        tsan_shim::leave_qt_thread();
    }
    if (started.qthread != nullptr) {
        std::lock_guard<std::mutex> lock(qthreads_mutex);
        __tsan_release(const_cast<QThread*>(started.qthread));
        qthread_returned[started.qthread] = true;
    }
    return result;
}

// After a wait that saw the thread end: everything it did happens before.
void acquire_ended(const QThread* thread)
{
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(qthreads_mutex);
            const auto found = qthread_returned.find(thread);
            if (found == qthread_returned.end()) {
                return; // not started through the program
            }
            if (found->second) {
                __tsan_acquire(const_cast<QThread*>(thread));
                return;
            }
        }
        // Qt woke the waiters just before the routine returns.
        std::this_thread::yield();
    }
}

// The shared state of a future: the object's only member.
void* shared_state(const QFutureInterfaceBase* future)
{
    static_assert(sizeof(QFutureInterfaceBase) == 2 * sizeof(void*), "a table and the shared state");
    return *reinterpret_cast<void* const*>(reinterpret_cast<const char*>(future) + sizeof(void*));
}

// The future a watcher watches: QFutureWatcher<T> keeps it, a QFuture<T>
// made of one QFutureInterface<T>, right after its base.
const QFutureInterfaceBase* watched(const QFutureWatcherBase* watcher)
{
    static_assert(sizeof(QFutureWatcherBase) == sizeof(QObject), "a watcher's base adds no member");
    return reinterpret_cast<const QFutureInterfaceBase*>(reinterpret_cast<const char*>(watcher) +
                                                         sizeof(QFutureWatcherBase));
}

// A task handed to a pool: it acquires what was released on the pool
// before it was taken, and releases what it did for a wait for the pool.
std::function<void()> pool_task(QThreadPool* pool, std::function<void()> function)
{
    return [pool, function = std::move(function)] {
        __tsan_acquire(pool);
        function();
        __tsan_release(pool);
    };
}

} // namespace

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*routine)(void*),
                              void* argument)
{
    static const auto real =
        next<int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*)>("pthread_create");
    const bool by_qt = tsan_shim::started_by_qt(routine);
    if (starting_qthread == nullptr && !by_qt) {
        return real(thread, attributes, routine, argument);
    }
    auto* context = new started_routine{routine, argument, starting_qthread, by_qt};
    const int failed = real(thread, attributes, &run_routine, context);
    if (failed != 0) {
        delete context;
    }
    return failed;
}

void QThread::start(QThread::Priority priority)
{
    static const auto real = next<void (*)(QThread*, QThread::Priority)>("_ZN7QThread5startENS_8PriorityE");
    {
        std::lock_guard<std::mutex> lock(qthreads_mutex);
        qthread_returned[this] = false;
    }
    starting_qthread = this;
    {
        const qt_machinery machinery;
        real(this, priority);
    }
    starting_qthread = nullptr;
}

bool QThread::wait(QDeadlineTimer deadline)
{
    static const auto real = next<bool (*)(QThread*, QDeadlineTimer)>("_ZN7QThread4waitE14QDeadlineTimer");
    const bool ended = real(this, deadline);
    if (ended) {
        acquire_ended(this);
    }
    return ended;
}

bool QThread::wait(unsigned long time)
{
    static const auto real = next<bool (*)(QThread*, unsigned long)>("_ZN7QThread4waitEm");
    const bool ended = real(this, time);
    if (ended) {
        acquire_ended(this);
    }
    return ended;
}

// What the thread's last events see was done before it was told to end.
void QThread::exit(int code)
{
    static const auto real = next<void (*)(QThread*, int)>("_ZN7QThread4exitEi");
    __tsan_release(tsan_shim::queue_of(this));
    const qt_machinery machinery;
    real(this, code);
}

void QThread::quit()
{
    static const auto real = next<void (*)(QThread*)>("_ZN7QThread4quitEv");
    __tsan_release(tsan_shim::queue_of(this));
    const qt_machinery machinery;
    real(this);
}

// A runnable of the program is a concurrent task, which hands over through
// its future (below).
void QThreadPool::start(QRunnable* runnable, int priority)
{
    static const auto real =
        next<void (*)(QThreadPool*, QRunnable*, int)>("_ZN11QThreadPool5startEP9QRunnablei");
    __tsan_release(this);
    const qt_machinery machinery;
    real(this, runnable, priority);
}

bool QThreadPool::tryStart(QRunnable* runnable)
{
    static const auto real =
        next<bool (*)(QThreadPool*, QRunnable*)>("_ZN11QThreadPool8tryStartEP9QRunnable");
    __tsan_release(this);
    const qt_machinery machinery;
    return real(this, runnable);
}

void QThreadPool::start(std::function<void()> function, int priority)
{
    static const auto real =
        next<void (*)(QThreadPool*, std::function<void()>, int)>("_ZN11QThreadPool5startESt8functionIFvvEEi");
    std::function<void()> task = pool_task(this, std::move(function));
    __tsan_release(this);
    const qt_machinery machinery;
    real(this, std::move(task), priority);
}

bool QThreadPool::tryStart(std::function<void()> function)
{
    static const auto real =
        next<bool (*)(QThreadPool*, std::function<void()>)>("_ZN11QThreadPool8tryStartESt8functionIFvvEE");
    std::function<void()> task = pool_task(this, std::move(function));
    __tsan_release(this);
    const qt_machinery machinery;
    return real(this, std::move(task));
}

// A concurrent task asks first thing on its pool thread: it sees what was
// done before its future was started.
bool QFutureInterfaceBase::isCanceled() const
{
    static const auto real =
        next<bool (*)(const QFutureInterfaceBase*)>("_ZNK20QFutureInterfaceBase10isCanceledEv");
    __tsan_acquire(shared_state(this));
    return real(this);
}

void QFutureInterfaceBase::reportFinished()
{
    static const auto real =
        next<void (*)(QFutureInterfaceBase*)>("_ZN20QFutureInterfaceBase14reportFinishedEv");
    void* const state = shared_state(this);
    __tsan_release(state);
    {
        const qt_machinery machinery;
        real(this);
    }
    __tsan_release(state);
}

void QFutureInterfaceBase::waitForFinished()
{
    static const auto real =
        next<void (*)(QFutureInterfaceBase*)>("_ZN20QFutureInterfaceBase15waitForFinishedEv");
    {
        const qt_machinery machinery;
        real(this);
    }
    __tsan_acquire(shared_state(this));
}

// A wait through a watcher: Qt's waits on the future itself inside.
void QFutureWatcherBase::waitForFinished()
{
    static const auto real =
        next<void (*)(QFutureWatcherBase*)>("_ZN18QFutureWatcherBase15waitForFinishedEv");
    {
        const qt_machinery machinery;
        real(this);
    }
    __tsan_acquire(shared_state(watched(this)));
}

// A result read: the task reported it before the wait ends.
void QFutureInterfaceBase::waitForResult(int index)
{
    static const auto real =
        next<void (*)(QFutureInterfaceBase*, int)>("_ZN20QFutureInterfaceBase13waitForResultEi");
    {
        const qt_machinery machinery;
        real(this, index);
    }
    __tsan_acquire(shared_state(this));
}

// A future's watcher hears of the task's end through an event of its own.
bool QFutureWatcherBase::event(QEvent* event)
{
    static const auto real =
        next<bool (*)(QFutureWatcherBase*, QEvent*)>("_ZN18QFutureWatcherBase5eventEP6QEvent");
    __tsan_acquire(shared_state(watched(this)));
    return real(this, event);
}

// The futures of one task share their state and results through a
// reference count: the last one to let go clears the results the others
// read or wrote.
bool QFutureInterfaceBase::derefT() const
{
    static const auto real =
        next<bool (*)(const QFutureInterfaceBase*)>("_ZNK20QFutureInterfaceBase6derefTEv");
    void* const state = shared_state(this);
    __tsan_release(state);
    const bool others_left = real(this);
    if (!others_left) {
        __tsan_acquire(state);
    }
    return others_left;
}

extern "C" void _ZN20QFutureInterfaceBaseD2Ev(QFutureInterfaceBase* future)
{
    static const auto real = next<void (*)(QFutureInterfaceBase*)>("_ZN20QFutureInterfaceBaseD2Ev");
    const qt_machinery machinery;
    real(future);
}

extern "C" void _ZN20QFutureInterfaceBaseD1Ev(QFutureInterfaceBase* future)
{
    static const auto real = next<void (*)(QFutureInterfaceBase*)>("_ZN20QFutureInterfaceBaseD1Ev");
    const qt_machinery machinery;
    real(future);
}

// A future's state, its waiters and its watchers' notifications.

// Before its task is handed to a pool.
void QFutureInterfaceBase::reportStarted()
{
    static const auto real =
        next<void (*)(QFutureInterfaceBase*)>("_ZN20QFutureInterfaceBase13reportStartedEv");
    __tsan_release(shared_state(this));
    const qt_machinery machinery;
    real(this);
}

void QFutureInterfaceBase::reportCanceled()
{
    static const auto real =
        next<void (*)(QFutureInterfaceBase*)>("_ZN20QFutureInterfaceBase14reportCanceledEv");
    const qt_machinery machinery;
    real(this);
}

void QFutureInterfaceBase::reportResultsReady(int begin, int end)
{
    static const auto real =
        next<void (*)(QFutureInterfaceBase*, int, int)>("_ZN20QFutureInterfaceBase18reportResultsReadyEii");
    __tsan_release(shared_state(this));
    const qt_machinery machinery;
    real(this, begin, end);
}

void QFutureInterfaceBase::setProgressValue(int value)
{
    static const auto real =
        next<void (*)(QFutureInterfaceBase*, int)>("_ZN20QFutureInterfaceBase16setProgressValueEi");
    const qt_machinery machinery;
    real(this, value);
}

void QFutureInterfaceBase::cancel()
{
    static const auto real = next<void (*)(QFutureInterfaceBase*)>("_ZN20QFutureInterfaceBase6cancelEv");
    const qt_machinery machinery;
    real(this);
}

void QFutureWatcherBase::connectOutputInterface()
{
    static const auto real =
        next<void (*)(QFutureWatcherBase*)>("_ZN18QFutureWatcherBase22connectOutputInterfaceEv");
    const qt_machinery machinery;
    real(this);
}

void QFutureWatcherBase::disconnectOutputInterface(bool pending_assignment)
{
    static const auto real =
        next<void (*)(QFutureWatcherBase*, bool)>("_ZN18QFutureWatcherBase25disconnectOutputInterfaceEb");
    const qt_machinery machinery;
    real(this, pending_assignment);
}

void QThreadPool::clear()
{
    static const auto real = next<void (*)(QThreadPool*)>("_ZN11QThreadPool5clearEv");
    const qt_machinery machinery;
    real(this);
}

bool QThreadPool::waitForDone(int milliseconds)
{
    static const auto real = next<bool (*)(QThreadPool*, int)>("_ZN11QThreadPool11waitForDoneEi");
    const qt_machinery machinery;
    const bool done = real(this, milliseconds);
    __tsan_acquire(this);
    return done;
}

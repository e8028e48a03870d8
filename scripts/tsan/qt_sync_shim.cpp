// Preloaded into a ThreadSanitizer build of a test program (scripts/tsan.sh):
// tells the sanitizer about the synchronisation it cannot see, so that what
// it reports are the program's own races.
//
// - The system's Qt is not instrumented: QMutex, QWaitCondition and
//   QSemaphore work on futexes the sanitizer never sees, a QThread's end
//   reaches QThread::wait through them, and events, queued calls and pool
//   tasks travel through Qt's own locked queues. Calls into those functions
//   (from the program, or from Qt's other libraries) are wrapped here with
//   acquire and release annotations. Every post of an event, queued call or
//   pool task, and every task's end, releases one common address, which
//   every event delivered to an object of the program, every task's start
//   and every wait for a task acquires: a little more order than there is,
//   in exchange for no reports about data handed over through them.
// - What Qt does for its own machinery in those calls is left unchecked
//   (qt_machinery.cpp).
// - GCC 12's ThreadSanitizer does not intercept pthread_mutex_clocklock,
//   which std::timed_mutex::try_lock_for calls: the lock is redirected to
//   pthread_mutex_timedlock, which it intercepts.

#include "shim.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFutureInterfaceBase>
#include <QFutureWatcherBase>
#include <QMetaObject>
#include <QMutex>
#include <QObject>
#include <QThread>
#include <QThreadPool>
#include <QWaitCondition>

#include <QSemaphore>

#include <pthread.h>

#include <ctime>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

char tsan_shim::event_queue;

using tsan_shim::event_queue_acquire;
using tsan_shim::event_queue_release;
using tsan_shim::next;
using tsan_shim::qt_machinery;

namespace {

constexpr long nanoseconds_per_second = 1000000000L;

timespec add(timespec a, long long nanoseconds)
{
    long long total = static_cast<long long>(a.tv_nsec) + nanoseconds;
    long long seconds = total / nanoseconds_per_second;
    total %= nanoseconds_per_second;
    if (total < 0) {
        total += nanoseconds_per_second;
        --seconds;
    }
    a.tv_sec += static_cast<time_t>(seconds);
    a.tv_nsec = static_cast<long>(total);
    return a;
}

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

extern "C" int pthread_mutex_clocklock(pthread_mutex_t* mutex, clockid_t clock, const timespec* deadline)
{
    if (clock == CLOCK_REALTIME) {
        return pthread_mutex_timedlock(mutex, deadline);
    }
    timespec now_clock{};
    timespec now_real{};
    clock_gettime(clock, &now_clock);
    clock_gettime(CLOCK_REALTIME, &now_real);
    const long long left_ns =
        (static_cast<long long>(deadline->tv_sec) - now_clock.tv_sec) * nanoseconds_per_second +
        (deadline->tv_nsec - now_clock.tv_nsec);
    const timespec real_deadline = add(now_real, left_ns);
    return pthread_mutex_timedlock(mutex, &real_deadline);
}

void QMutex::lock() QT_MUTEX_LOCK_NOEXCEPT
{
    static const auto real = next<void (*)(QMutex*)>("_ZN6QMutex4lockEv");
    real(this);
    __tsan_acquire(this);
}

bool QMutex::tryLock(int timeout) QT_MUTEX_LOCK_NOEXCEPT
{
    static const auto real = next<bool (*)(QMutex*, int)>("_ZN6QMutex7tryLockEi");
    const bool locked = real(this, timeout);
    if (locked) {
        __tsan_acquire(this);
    }
    return locked;
}

void QMutex::unlock() noexcept
{
    static const auto real = next<void (*)(QMutex*)>("_ZN6QMutex6unlockEv");
    __tsan_release(this);
    real(this);
}

bool QWaitCondition::wait(QMutex* mutex, QDeadlineTimer deadline)
{
    static const auto real = next<bool (*)(QWaitCondition*, QMutex*, QDeadlineTimer)>(
        "_ZN14QWaitCondition4waitEP6QMutex14QDeadlineTimer");
    __tsan_release(mutex);
    const bool woken = real(this, mutex, deadline);
    __tsan_acquire(mutex);
    __tsan_acquire(this);
    return woken;
}

bool QWaitCondition::wait(QMutex* mutex, unsigned long time)
{
    static const auto real =
        next<bool (*)(QWaitCondition*, QMutex*, unsigned long)>("_ZN14QWaitCondition4waitEP6QMutexm");
    __tsan_release(mutex);
    const bool woken = real(this, mutex, time);
    __tsan_acquire(mutex);
    __tsan_acquire(this);
    return woken;
}

void QWaitCondition::wakeOne()
{
    static const auto real = next<void (*)(QWaitCondition*)>("_ZN14QWaitCondition7wakeOneEv");
    __tsan_release(this);
    real(this);
}

void QWaitCondition::wakeAll()
{
    static const auto real = next<void (*)(QWaitCondition*)>("_ZN14QWaitCondition7wakeAllEv");
    __tsan_release(this);
    real(this);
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
    event_queue_release();
    const qt_machinery machinery;
    real(this, code);
}

void QThread::quit()
{
    static const auto real = next<void (*)(QThread*)>("_ZN7QThread4quitEv");
    event_queue_release();
    const qt_machinery machinery;
    real(this);
}

void QMetaObject::activate(QObject* sender, int signal_index, void** arguments)
{
    static const auto real = next<void (*)(QObject*, int, void**)>("_ZN11QMetaObject8activateEP7QObjectiPPv");
    event_queue_release();
    const qt_machinery machinery(qt_machinery::kind::hands_over);
    real(sender, signal_index, arguments);
    event_queue_release();
}

void QMetaObject::activate(QObject* sender, const QMetaObject* meta, int local_signal_index, void** arguments)
{
    static const auto real = next<void (*)(QObject*, const QMetaObject*, int, void**)>(
        "_ZN11QMetaObject8activateEP7QObjectPKS_iPPv");
    event_queue_release();
    const qt_machinery machinery(qt_machinery::kind::hands_over);
    real(sender, meta, local_signal_index, arguments);
    event_queue_release();
}

void QMetaObject::activate(QObject* sender, int signal_offset, int local_signal_index, void** arguments)
{
    static const auto real =
        next<void (*)(QObject*, int, int, void**)>("_ZN11QMetaObject8activateEP7QObjectiiPPv");
    event_queue_release();
    const qt_machinery machinery(qt_machinery::kind::hands_over);
    real(sender, signal_offset, local_signal_index, arguments);
    event_queue_release();
}

bool QMetaObject::invokeMethodImpl(QObject* object, QtPrivate::QSlotObjectBase* slot, Qt::ConnectionType type,
                                   void* result)
{
    static const auto real = next<bool (*)(QObject*, QtPrivate::QSlotObjectBase*, Qt::ConnectionType, void*)>(
        "_ZN11QMetaObject16invokeMethodImplEP7QObjectPN9QtPrivate15QSlotObjectBaseEN2Qt14ConnectionTypeEPv");
    event_queue_release();
    const qt_machinery machinery(qt_machinery::kind::hands_over);
    const bool invoked = real(object, slot, type, result);
    event_queue_release();
    return invoked;
}

void QCoreApplication::postEvent(QObject* receiver, QEvent* event, int priority)
{
    static const auto real =
        next<void (*)(QObject*, QEvent*, int)>("_ZN16QCoreApplication9postEventEP7QObjectP6QEventi");
    event_queue_release();
    const qt_machinery machinery(qt_machinery::kind::hands_over);
    real(receiver, event, priority);
    event_queue_release();
}

// Reached through the program's own classes, whose tables name it.
bool QObject::event(QEvent* event)
{
    static const auto real = next<bool (*)(QObject*, QEvent*)>("_ZN7QObject5eventEP6QEvent");
    event_queue_acquire();
    return real(this, event);
}

// QWidget::event, for programs with widgets (without including them here).
extern "C" bool _ZN7QWidget5eventEP6QEvent(void* widget, void* event)
{
    static const auto real = next<bool (*)(void*, void*)>("_ZN7QWidget5eventEP6QEvent");
    event_queue_acquire();
    return real(widget, event);
}

void QThreadPool::start(QRunnable* runnable, int priority)
{
    static const auto real =
        next<void (*)(QThreadPool*, QRunnable*, int)>("_ZN11QThreadPool5startEP9QRunnablei");
    event_queue_release();
    const qt_machinery machinery;
    real(this, runnable, priority);
}

bool QThreadPool::tryStart(QRunnable* runnable)
{
    static const auto real =
        next<bool (*)(QThreadPool*, QRunnable*)>("_ZN11QThreadPool8tryStartEP9QRunnable");
    event_queue_release();
    const qt_machinery machinery;
    return real(this, runnable);
}

// A concurrent task asks first thing on its pool thread.
bool QFutureInterfaceBase::isCanceled() const
{
    static const auto real =
        next<bool (*)(const QFutureInterfaceBase*)>("_ZNK20QFutureInterfaceBase10isCanceledEv");
    event_queue_acquire();
    return real(this);
}

void QFutureInterfaceBase::reportFinished()
{
    static const auto real =
        next<void (*)(QFutureInterfaceBase*)>("_ZN20QFutureInterfaceBase14reportFinishedEv");
    event_queue_release();
    {
        const qt_machinery machinery;
        real(this);
    }
    event_queue_release();
}

void QFutureInterfaceBase::waitForFinished()
{
    static const auto real =
        next<void (*)(QFutureInterfaceBase*)>("_ZN20QFutureInterfaceBase15waitForFinishedEv");
    {
        const qt_machinery machinery;
        real(this);
    }
    event_queue_acquire();
}

// A future's watcher hears of the task's end through an event of its own.
bool QFutureWatcherBase::event(QEvent* event)
{
    static const auto real =
        next<bool (*)(QFutureWatcherBase*, QEvent*)>("_ZN18QFutureWatcherBase5eventEP6QEvent");
    event_queue_acquire();
    return real(this, event);
}

// A function handed to a pool: run by Qt's thread after it acquired what
// was released when the function was handed over.
void QThreadPool::start(std::function<void()> function, int priority)
{
    static const auto real = next<void (*)(QThreadPool*, std::function<void()>, int)>(
        "_ZN11QThreadPool5startESt8functionIFvvEEi");
    std::function<void()> task = [function = std::move(function)] {
        event_queue_acquire();
        function();
    };
    event_queue_release();
    const qt_machinery machinery;
    real(this, std::move(task), priority);
}

bool QThreadPool::tryStart(std::function<void()> function)
{
    static const auto real = next<bool (*)(QThreadPool*, std::function<void()>)>(
        "_ZN11QThreadPool8tryStartESt8functionIFvvEE");
    std::function<void()> task = [function = std::move(function)] {
        event_queue_acquire();
        function();
    };
    event_queue_release();
    const qt_machinery machinery;
    return real(this, std::move(task));
}

// QSemaphore hands over what was done before each release to whoever
// acquires after it (Qt's smooth image scaling waits on its pool so).
void QSemaphore::acquire(int n)
{
    static const auto real = next<void (*)(QSemaphore*, int)>("_ZN10QSemaphore7acquireEi");
    real(this, n);
    __tsan_acquire(this);
}

bool QSemaphore::tryAcquire(int n)
{
    static const auto real = next<bool (*)(QSemaphore*, int)>("_ZN10QSemaphore10tryAcquireEi");
    const bool acquired = real(this, n);
    if (acquired) {
        __tsan_acquire(this);
    }
    return acquired;
}

bool QSemaphore::tryAcquire(int n, int timeout)
{
    static const auto real = next<bool (*)(QSemaphore*, int, int)>("_ZN10QSemaphore10tryAcquireEii");
    const bool acquired = real(this, n, timeout);
    if (acquired) {
        __tsan_acquire(this);
    }
    return acquired;
}

void QSemaphore::release(int n)
{
    static const auto real = next<void (*)(QSemaphore*, int)>("_ZN10QSemaphore7releaseEi");
    __tsan_release(this);
    real(this, n);
}

// Locks and waits of Qt that the sanitizer cannot see: QMutex,
// QWaitCondition and QSemaphore work on futexes inside the uninstrumented
// Qt. Their calls (from the program, or from Qt's other libraries) are
// wrapped with the acquire and release they stand for.
//
// GCC 12's ThreadSanitizer does not intercept pthread_mutex_clocklock,
// which std::timed_mutex::try_lock_for calls: the lock is redirected to
// pthread_mutex_timedlock, which it intercepts.

#include "shim.h"

#include <QDeadlineTimer>
#include <QMutex>
#include <QSemaphore>
#include <QWaitCondition>

#include <pthread.h>

#include <ctime>

using tsan_shim::next;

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

} // namespace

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

// Tells Qt's own machinery apart from the program (see shim.h).
//
// The system's Qt is not instrumented, so the sanitizer sees only the
// memory its interceptors (malloc, free, memcpy, ...) touch for Qt, and
// none of Qt's locks and reference counts. What Qt does for itself while it
// runs the event loop, delivers a signal or an event, or keeps its threads
// and pools (the posted-event lists, connection lists, thread data) would
// read as races. Those stretches are left unchecked: they begin where the
// program enters the event loop or hands Qt a signal, an event or a task
// (the functions below and the sync wrappers in qt_sync_shim.cpp), and on
// Qt's own threads from their start. Each time Qt calls back into the
// program's instrumented code (a slot, an event handler, a task, a thread's
// run()), checking resumes until that code returns. Everything else Qt
// does for the program - a QList or QString growing or freed, a file read
// into a buffer - stays checked like the program's own code.

#include "shim.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFutureInterfaceBase>
#include <QFutureWatcherBase>
#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <cstring>

extern "C" {
void __tsan_func_entry(void* call_pc);
void __tsan_func_exit();
void __tsan_ignore_thread_begin();
void __tsan_ignore_thread_end();
}

namespace {

// The program's instrumented frames on this thread, and their count where
// the innermost stretch of Qt's machinery began (-1: none).
__thread int program_frames __attribute__((tls_model("initial-exec"))) = 0;
__thread int machinery_frames __attribute__((tls_model("initial-exec"))) = -1;
__thread bool ignoring __attribute__((tls_model("initial-exec"))) = false;
__thread bool hands_over __attribute__((tls_model("initial-exec"))) = false;

// Unchecked exactly while Qt's machinery runs with none of the program's
// code called from it still running.
void settle()
{
    const bool wanted = machinery_frames >= 0 && program_frames == machinery_frames;
    if (wanted == ignoring) {
        return;
    }
    ignoring = wanted;
    if (wanted) {
        __tsan_ignore_thread_begin();
    } else {
        __tsan_ignore_thread_end();
    }
}

} // namespace

namespace tsan_shim {

qt_machinery::qt_machinery(kind what) : outer_frames_(machinery_frames), outer_hands_over_(hands_over)
{
    machinery_frames = program_frames;
    hands_over = what == kind::hands_over;
    settle();
}

qt_machinery::~qt_machinery()
{
    machinery_frames = outer_frames_;
    hands_over = outer_hands_over_;
    settle();
}

bool started_by_qt(void* (*routine)(void*))
{
    Dl_info info{};
    return dladdr(reinterpret_cast<void*>(routine), &info) != 0 && info.dli_fname != nullptr &&
           std::strstr(info.dli_fname, "/libQt5") != nullptr;
}

void enter_qt_thread()
{
    machinery_frames = program_frames;
    settle();
}

void leave_qt_thread()
{
    machinery_frames = -1;
    settle();
}

} // namespace tsan_shim

using tsan_shim::next;
using tsan_shim::qt_machinery;

// Every function of the program that the compiler instrumented announces
// its entry and exit: how the shim knows the program's code is running.
extern "C" void __tsan_func_entry(void* call_pc)
{
    static const auto real = next<void (*)(void*)>("__tsan_func_entry");
    real(call_pc);
    ++program_frames;
    if (machinery_frames >= 0) {
        settle();
    }
}

extern "C" void __tsan_func_exit()
{
    static const auto real = next<void (*)()>("__tsan_func_exit");
    real();
    --program_frames;
    if (machinery_frames >= 0) {
        if (hands_over && program_frames == machinery_frames) {
            tsan_shim::event_queue_release();
        }
        settle();
    }
}

// Event loops.

int QCoreApplication::exec()
{
    static const auto real = next<int (*)()>("_ZN16QCoreApplication4execEv");
    const qt_machinery machinery;
    return real();
}

void QCoreApplication::processEvents(QEventLoop::ProcessEventsFlags flags)
{
    static const auto real =
        next<void (*)(QEventLoop::ProcessEventsFlags)>("_ZN16QCoreApplication13processEventsE6QFlagsIN10QEventLoop17"
                                                       "ProcessEventsFlagEE");
    const qt_machinery machinery;
    real(flags);
}

void QCoreApplication::processEvents(QEventLoop::ProcessEventsFlags flags, int maximum_time)
{
    static const auto real = next<void (*)(QEventLoop::ProcessEventsFlags, int)>(
        "_ZN16QCoreApplication13processEventsE6QFlagsIN10QEventLoop17ProcessEventsFlagEEi");
    const qt_machinery machinery;
    real(flags, maximum_time);
}

void QCoreApplication::sendPostedEvents(QObject* receiver, int event_type)
{
    static const auto real = next<void (*)(QObject*, int)>("_ZN16QCoreApplication16sendPostedEventsEP7QObjecti");
    const qt_machinery machinery;
    real(receiver, event_type);
}

void QCoreApplication::removePostedEvents(QObject* receiver, int event_type)
{
    static const auto real =
        next<void (*)(QObject*, int)>("_ZN16QCoreApplication18removePostedEventsEP7QObjecti");
    const qt_machinery machinery;
    real(receiver, event_type);
}

int QEventLoop::exec(ProcessEventsFlags flags)
{
    static const auto real =
        next<int (*)(QEventLoop*, ProcessEventsFlags)>("_ZN10QEventLoop4execE6QFlagsINS_17ProcessEventsFlagEE");
    const qt_machinery machinery;
    return real(this, flags);
}

bool QEventLoop::processEvents(ProcessEventsFlags flags)
{
    static const auto real = next<bool (*)(QEventLoop*, ProcessEventsFlags)>(
        "_ZN10QEventLoop13processEventsE6QFlagsINS_17ProcessEventsFlagEE");
    const qt_machinery machinery;
    return real(this, flags);
}

void QEventLoop::processEvents(ProcessEventsFlags flags, int maximum_time)
{
    static const auto real = next<void (*)(QEventLoop*, ProcessEventsFlags, int)>(
        "_ZN10QEventLoop13processEventsE6QFlagsINS_17ProcessEventsFlagEEi");
    const qt_machinery machinery;
    real(this, flags, maximum_time);
}

int QThread::exec()
{
    static const auto real = next<int (*)(QThread*)>("_ZN7QThread4execEv");
    const qt_machinery machinery;
    return real(this);
}

// QTest::qWait, without the header that declares it.
extern "C" void _ZN5QTest5qWaitEi(int milliseconds)
{
    static const auto real = next<void (*)(int)>("_ZN5QTest5qWaitEi");
    const qt_machinery machinery;
    real(milliseconds);
}

// Calls, timers and deletions queued through the posted-event lists.

bool QMetaObject::invokeMethod(QObject* object, const char* member, Qt::ConnectionType type,
                               QGenericReturnArgument result, QGenericArgument a0, QGenericArgument a1,
                               QGenericArgument a2, QGenericArgument a3, QGenericArgument a4, QGenericArgument a5,
                               QGenericArgument a6, QGenericArgument a7, QGenericArgument a8, QGenericArgument a9)
{
    static const auto real =
        next<bool (*)(QObject*, const char*, Qt::ConnectionType, QGenericReturnArgument, QGenericArgument,
                      QGenericArgument, QGenericArgument, QGenericArgument, QGenericArgument, QGenericArgument,
                      QGenericArgument, QGenericArgument, QGenericArgument, QGenericArgument)>(
            "_ZN11QMetaObject12invokeMethodEP7QObjectPKcN2Qt14ConnectionTypeE22QGenericReturnArgument16"
            "QGenericArgumentS7_S7_S7_S7_S7_S7_S7_S7_S7_");
    tsan_shim::event_queue_release();
    const qt_machinery machinery(qt_machinery::kind::hands_over);
    const bool invoked = real(object, member, type, result, a0, a1, a2, a3, a4, a5, a6, a7, a8, a9);
    tsan_shim::event_queue_release();
    return invoked;
}

void QObject::deleteLater()
{
    static const auto real = next<void (*)(QObject*)>("_ZN7QObject11deleteLaterEv");
    tsan_shim::event_queue_release();
    const qt_machinery machinery;
    real(this);
}

void QTimer::singleShot(int milliseconds, Qt::TimerType type, const QObject* receiver, const char* member)
{
    static const auto real = next<void (*)(int, Qt::TimerType, const QObject*, const char*)>(
        "_ZN6QTimer10singleShotEiN2Qt9TimerTypeEPK7QObjectPKc");
    tsan_shim::event_queue_release();
    const qt_machinery machinery(qt_machinery::kind::hands_over);
    real(milliseconds, type, receiver, member);
}

void QTimer::singleShotImpl(int milliseconds, Qt::TimerType type, const QObject* receiver,
                            QtPrivate::QSlotObjectBase* slot)
{
    static const auto real = next<void (*)(int, Qt::TimerType, const QObject*, QtPrivate::QSlotObjectBase*)>(
        "_ZN6QTimer14singleShotImplEiN2Qt9TimerTypeEPK7QObjectPN9QtPrivate15QSlotObjectBaseE");
    tsan_shim::event_queue_release();
    const qt_machinery machinery(qt_machinery::kind::hands_over);
    real(milliseconds, type, receiver, slot);
}

// An object's end takes its posted events and connections out of Qt's
// lists. Reached from the destructors of the program's own classes.
extern "C" void _ZN7QObjectD2Ev(QObject* object)
{
    static const auto real = next<void (*)(QObject*)>("_ZN7QObjectD2Ev");
    const qt_machinery machinery;
    real(object);
}

extern "C" void _ZN7QObjectD1Ev(QObject* object)
{
    static const auto real = next<void (*)(QObject*)>("_ZN7QObjectD1Ev");
    const qt_machinery machinery;
    real(object);
}

// A future's state, its waiters and its watchers' notifications.

void QFutureInterfaceBase::reportStarted()
{
    static const auto real =
        next<void (*)(QFutureInterfaceBase*)>("_ZN20QFutureInterfaceBase13reportStartedEv");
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

// The futures of one task share their state and results through a
// reference count: the last one to let go clears the results the others
// read or wrote. Key: the shared state, the object's only member.
namespace {

static_assert(sizeof(QFutureInterfaceBase) == 2 * sizeof(void*), "a table and the shared state");

void* shared_state(const QFutureInterfaceBase* future)
{
    return *reinterpret_cast<void* const*>(reinterpret_cast<const char*>(future) + sizeof(void*));
}

} // namespace

bool QFutureInterfaceBase::derefT() const
{
    static const auto real = next<bool (*)(const QFutureInterfaceBase*)>("_ZNK20QFutureInterfaceBase6derefTEv");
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
    tsan_shim::event_queue_acquire();
    return done;
}

// Tells Qt's own machinery apart from the program (see shim.h).
//
// The system's Qt is not instrumented, so the sanitizer sees only the
// memory its interceptors (malloc, free, memcpy, ...) touch for Qt, and
// none of Qt's locks and reference counts. What Qt does for itself while it
// runs the event loop, delivers a signal or an event, or keeps its threads
// and pools (the posted-event lists, connection lists, thread data) would
// read as races. Those stretches are left unchecked: they begin where the
// program enters the event loop or hands Qt a signal, an event or a task
// (the functions below and the wrappers in the shim's other files), and on
// Qt's own threads from their start. Each time Qt calls back into the
// program's instrumented code (a slot, an event handler, a task, a thread's
// run()), checking resumes until that code returns. Everything else Qt
// does for the program - a QList or QString growing or freed, a file read
// into a buffer - stays checked like the program's own code.

#include "shim.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QObject>
#include <QThread>

#include <cstring>
#include <utility>

namespace {

// The program's instrumented frames on this thread, and their count where
// the innermost stretch of Qt's machinery began (-1: none).
__thread int program_frames __attribute__((tls_model("initial-exec"))) = 0;
__thread int machinery_frames __attribute__((tls_model("initial-exec"))) = -1;
__thread bool ignoring __attribute__((tls_model("initial-exec"))) = false;
// The innermost stretch (null: none, or the base of a thread Qt started).
__thread const tsan_shim::qt_machinery* innermost __attribute__((tls_model("initial-exec"))) = nullptr;
// The base of a thread that Qt started runs its event loop, if any.
__thread bool qt_thread_base __attribute__((tls_model("initial-exec"))) = false;
// This thread's queue, once asked for.
__thread void* own_queue __attribute__((tls_model("initial-exec"))) = nullptr;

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

bool in_event_loop()
{
    return innermost != nullptr ? innermost->what() == tsan_shim::qt_machinery::kind::event_loop
                                : qt_thread_base;
}

} // namespace

namespace tsan_shim {

void* queue_of(const QThread* thread)
{
    // Inside the thread object, apart from the addresses its end and its
    // connections synchronise on.
    return thread == nullptr ? nullptr : const_cast<char*>(reinterpret_cast<const char*>(thread)) + 2;
}

void* queue_of_object(const QObject* object)
{
    return object == nullptr ? nullptr : queue_of(object->thread());
}

qt_machinery::qt_machinery(kind what, std::vector<void*> handed_to)
    : outer_frames_(machinery_frames), outer_(innermost), kind_(what), handed_to_(std::move(handed_to))
{
    machinery_frames = program_frames;
    innermost = this;
    settle();
}

qt_machinery::~qt_machinery()
{
    machinery_frames = outer_frames_;
    innermost = outer_;
    settle();
}

void qt_machinery::release_handed() const
{
    for (void* queue : handed_to_) {
        if (queue != nullptr) {
            __tsan_release(queue);
        }
    }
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
    qt_thread_base = true;
    settle();
}

void leave_qt_thread()
{
    machinery_frames = -1;
    qt_thread_base = false;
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
    if (machinery_frames >= 0 && program_frames == machinery_frames && in_event_loop()) {
        // Called back by an event loop: what was posted to this thread
        // before happens before.
        if (own_queue == nullptr) {
            own_queue = tsan_shim::queue_of(QThread::currentThread());
        }
        __tsan_acquire(own_queue);
    }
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
        if (innermost != nullptr && innermost->what() == qt_machinery::kind::hands_over &&
            program_frames == machinery_frames) {
            innermost->release_handed();
        }
        settle();
    }
}

// Event loops: each delivers what was posted to its thread.

int QCoreApplication::exec()
{
    static const auto real = next<int (*)()>("_ZN16QCoreApplication4execEv");
    const qt_machinery machinery(qt_machinery::kind::event_loop);
    return real();
}

void QCoreApplication::processEvents(QEventLoop::ProcessEventsFlags flags)
{
    static const auto real = next<void (*)(QEventLoop::ProcessEventsFlags)>(
        "_ZN16QCoreApplication13processEventsE6QFlagsIN10QEventLoop17"
        "ProcessEventsFlagEE");
    const qt_machinery machinery(qt_machinery::kind::event_loop);
    real(flags);
}

void QCoreApplication::processEvents(QEventLoop::ProcessEventsFlags flags, int maximum_time)
{
    static const auto real = next<void (*)(QEventLoop::ProcessEventsFlags, int)>(
        "_ZN16QCoreApplication13processEventsE6QFlagsIN10QEventLoop17ProcessEventsFlagEEi");
    const qt_machinery machinery(qt_machinery::kind::event_loop);
    real(flags, maximum_time);
}

void QCoreApplication::sendPostedEvents(QObject* receiver, int event_type)
{
    static const auto real =
        next<void (*)(QObject*, int)>("_ZN16QCoreApplication16sendPostedEventsEP7QObjecti");
    const qt_machinery machinery(qt_machinery::kind::event_loop);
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
    static const auto real = next<int (*)(QEventLoop*, ProcessEventsFlags)>(
        "_ZN10QEventLoop4execE6QFlagsINS_17ProcessEventsFlagEE");
    const qt_machinery machinery(qt_machinery::kind::event_loop);
    return real(this, flags);
}

bool QEventLoop::processEvents(ProcessEventsFlags flags)
{
    static const auto real = next<bool (*)(QEventLoop*, ProcessEventsFlags)>(
        "_ZN10QEventLoop13processEventsE6QFlagsINS_17ProcessEventsFlagEE");
    const qt_machinery machinery(qt_machinery::kind::event_loop);
    return real(this, flags);
}

void QEventLoop::processEvents(ProcessEventsFlags flags, int maximum_time)
{
    static const auto real = next<void (*)(QEventLoop*, ProcessEventsFlags, int)>(
        "_ZN10QEventLoop13processEventsE6QFlagsINS_17ProcessEventsFlagEEi");
    const qt_machinery machinery(qt_machinery::kind::event_loop);
    real(this, flags, maximum_time);
}

int QThread::exec()
{
    static const auto real = next<int (*)(QThread*)>("_ZN7QThread4execEv");
    const qt_machinery machinery(qt_machinery::kind::event_loop);
    return real(this);
}

// QTest::qWait, without the header that declares it.
extern "C" void _ZN5QTest5qWaitEi(int milliseconds)
{
    static const auto real = next<void (*)(int)>("_ZN5QTest5qWaitEi");
    const qt_machinery machinery(qt_machinery::kind::event_loop);
    real(milliseconds);
}

// An object's end takes its posted events and connections out of Qt's
// lists. Reached from the destructors of the program's own classes.
extern "C" void _ZN7QObjectD2Ev(QObject* object)
{
    static const auto real = next<void (*)(QObject*)>("_ZN7QObjectD2Ev");
    tsan_shim::sender_gone(object);
    const qt_machinery machinery;
    real(object);
}

extern "C" void _ZN7QObjectD1Ev(QObject* object)
{
    static const auto real = next<void (*)(QObject*)>("_ZN7QObjectD1Ev");
    tsan_shim::sender_gone(object);
    const qt_machinery machinery;
    real(object);
}

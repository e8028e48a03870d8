#pragma once

// Shared by the parts of the shim preloaded into ThreadSanitizer builds of
// the test programs (scripts/tsan.sh).

#include <dlfcn.h>
#include <sanitizer/tsan_interface.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

class QMetaObject;
class QObject;
class QThread;
namespace QtPrivate {
class QSlotObjectBase;
}

// The sanitizer's run-time, beside its public interface.
extern "C" {
void __tsan_func_entry(void* call_pc);
void __tsan_func_exit();
void __tsan_ignore_thread_begin();
void __tsan_ignore_thread_end();
}

namespace tsan_shim {

// The function the shim stands in front of.
template <class Function>
Function next(const char* symbol)
{
    void* found = dlsym(RTLD_NEXT, symbol);
    if (found == nullptr) {
        std::fprintf(stderr, "tsan shim: %s not found\n", symbol);
        std::abort();
    }
    return reinterpret_cast<Function>(found);
}

// What the events posted to one thread synchronise on, as the lock of that
// thread's event list does in Qt: a post of an event or a queued call to an
// object of the thread releases it, and the thread acquires it whenever its
// event loop calls back into the program. Null for no thread.
void* queue_of(const QThread* thread);
// The queue of the thread that owns the object (null when it has none).
void* queue_of_object(const QObject* object);

// While alive on a thread, the memory accesses Qt makes there for its own
// machinery (event lists, connection lists, thread and pool bookkeeping)
// are not checked; the program's own code called back from inside (slots,
// event handlers, tasks) is, and so is everything Qt does for it there.
//
// An event loop (kind::event_loop) delivers what was posted to the thread:
// each call back into the program first acquires the thread's queue.
//
// A stretch that hands something over to other threads (kind::hands_over: a
// signal, a posted event or call) releases the queues it is given each time
// the program's code it called back returns: the copies of a queued
// signal's arguments are made that way before Qt posts them.
class qt_machinery
{
public:
    enum class kind { own, hands_over, event_loop };
    explicit qt_machinery(kind what = kind::own, std::vector<void*> handed_to = {});
    ~qt_machinery();
    qt_machinery(const qt_machinery&) = delete;
    qt_machinery& operator=(const qt_machinery&) = delete;

    kind what() const { return kind_; }
    // Releases every queue handed to.
    void release_handed() const;

private:
    int outer_frames_;
    const qt_machinery* outer_;
    kind kind_;
    std::vector<void*> handed_to_;
};

// Whether the thread routine belongs to Qt (a QThread, a pool thread, one
// of Qt's own threads): such a thread runs as Qt's machinery, apart from
// the program's code it calls, and as an event loop.
bool started_by_qt(void* (*routine)(void*));

// Called first and last thing on a thread started by Qt (the sanitizer
// wants a thread to end with checking on).
void enter_qt_thread();
void leave_qt_thread();

// Connections, as far as the program made them (qt_connections.cpp): the
// queues of the threads that an emission of the signal posts to, and the
// upkeep when the program moves an object to another thread.
std::vector<void*> queues_reached(const QObject* sender, const QMetaObject* declaring, int local_signal);
void object_moved(const QObject* object, QThread* target);
// The object's connections as a sender go with it.
void sender_gone(const QObject* object);
// The class that declares the signal of that index among all signals of
// the object's class and its bases, and its index there; false for none.
bool signal_of_index(const QObject* sender, int signal_index, const QMetaObject*& declaring, int& local);

// Signals and slots (qt_signals.cpp): what an emission of the sender's
// signals acquires (released when a connection is made), and a slot object
// made to release after each call and acquire before its end.
void* connections_of(const QObject* sender);
void trace_slot(QtPrivate::QSlotObjectBase* slot);

} // namespace tsan_shim

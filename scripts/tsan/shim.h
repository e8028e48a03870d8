#pragma once

// Shared by the parts of the shim preloaded into ThreadSanitizer builds of
// the test programs (scripts/tsan.sh).

#include <dlfcn.h>
#include <sanitizer/tsan_interface.h>

#include <cstdio>
#include <cstdlib>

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

// What events, queued calls and pool tasks synchronise on: every post of
// one releases it, every delivery, task start and wait for a task acquires
// it.
extern char event_queue;

inline void event_queue_release()
{
    __tsan_release(&event_queue);
}

inline void event_queue_acquire()
{
    __tsan_acquire(&event_queue);
}

// While alive on a thread, the memory accesses Qt makes there for its own
// machinery (event lists, connection lists, thread and pool bookkeeping)
// are not checked; the program's own code called back from inside (slots,
// event handlers, tasks) is, and so is everything Qt does for it there.
//
// A stretch that hands something over to another thread (a signal, a
// posted event or call) releases the event queue each time the program's
// code it called back returns: the copies of a queued signal's arguments
// are made that way before Qt posts them.
class qt_machinery
{
public:
    enum class kind { own, hands_over };
    explicit qt_machinery(kind what = kind::own);
    ~qt_machinery();
    qt_machinery(const qt_machinery&) = delete;
    qt_machinery& operator=(const qt_machinery&) = delete;

private:
    int outer_frames_;
    bool outer_hands_over_;
};

// Whether the thread routine belongs to Qt (a QThread, a pool thread, one
// of Qt's own threads): such a thread runs as Qt's machinery, apart from
// the program's code it calls.
bool started_by_qt(void* (*routine)(void*));

// Called first and last thing on a thread started by Qt (the sanitizer
// wants a thread to end with checking on).
void enter_qt_thread();
void leave_qt_thread();

} // namespace tsan_shim

// Signals, slots and posted events, with the order Qt gives them: a post of
// an event or a queued call to an object hands what was done before over to
// the object's thread, which takes it when its event loop next calls into
// the program (qt_machinery.cpp); a signal hands over to the threads of the
// receivers it reaches through queued connections (qt_connections.cpp), and
// to no one else. A signal's emission acquires what was released when its
// connections were made, and a slot object's end what its calls did.

#include "shim.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <unordered_map>

using tsan_shim::next;
using tsan_shim::qt_machinery;
using tsan_shim::queue_of;
using tsan_shim::queue_of_object;

namespace {

// A slot object (a functor or a lambda handed to connect, invokeMethod or
// a single-shot timer) is called on one thread and destroyed by whichever
// lets go of it last, through a reference count inside Qt. Its function is
// swapped for one that releases after each call and acquires before the
// end; the original functions are kept here.
using slot_function = void (*)(int, QtPrivate::QSlotObjectBase*, QObject*, void**, bool*);
constexpr int slot_destroy = 0;
constexpr int slot_call = 1;

// Only the shim touches the table, under a lock the sanitizer does not
// see (a visible one would order every thread calling a slot).
std::atomic_flag slots_busy = ATOMIC_FLAG_INIT;
std::unordered_map<const QtPrivate::QSlotObjectBase*, slot_function>* traced_slots;

class slots_lock
{
public:
    slots_lock()
    {
        __tsan_ignore_thread_begin();
        while (slots_busy.test_and_set(std::memory_order_acquire)) {
        }
        if (traced_slots == nullptr) {
            traced_slots = new std::unordered_map<const QtPrivate::QSlotObjectBase*, slot_function>;
        }
    }
    ~slots_lock()
    {
        slots_busy.clear(std::memory_order_release);
        __tsan_ignore_thread_end();
    }
    slots_lock(const slots_lock&) = delete;
    slots_lock& operator=(const slots_lock&) = delete;
};

// Where a slot object keeps its function: after the reference count.
slot_function* function_of(QtPrivate::QSlotObjectBase* slot)
{
    return reinterpret_cast<slot_function*>(reinterpret_cast<char*>(slot) + sizeof(void*));
}

void traced_slot(int which, QtPrivate::QSlotObjectBase* slot, QObject* receiver, void** arguments,
                 bool* result)
{
    slot_function original = nullptr;
    {
        const slots_lock lock;
        const auto found = traced_slots->find(slot);
        original = found->second;
        if (which == slot_destroy) {
            traced_slots->erase(found);
        }
    }
    if (which == slot_destroy) {
        __tsan_acquire(slot);
    }
    original(which, slot, receiver, arguments, result);
    if (which == slot_call) {
        __tsan_release(slot);
    }
}

// Emits through the real activation, handing over to the queued receivers'
// threads before Qt posts to them and after each argument copy.
template <class Activate>
void emit_handing_over(QObject* sender, const QMetaObject* declaring, int local_signal, Activate activate)
{
    __tsan_acquire(tsan_shim::connections_of(sender));
    std::vector<void*> queues;
    if (declaring != nullptr) {
        queues = tsan_shim::queues_reached(sender, declaring, local_signal);
    }
    const qt_machinery machinery(qt_machinery::kind::hands_over, std::move(queues));
    machinery.release_handed();
    activate();
    machinery.release_handed();
}

// Posts through the real call, handing over to one thread's queue.
template <class Post>
auto post_handing_over(void* queue, Post post)
{
    const qt_machinery machinery(qt_machinery::kind::hands_over, {queue});
    machinery.release_handed();
    return post();
}

} // namespace

namespace tsan_shim {

void* connections_of(const QObject* sender)
{
    // Its address itself is the end of a QThread, in qt_threads.cpp.
    return const_cast<char*>(reinterpret_cast<const char*>(sender)) + 1;
}

void trace_slot(QtPrivate::QSlotObjectBase* slot)
{
    if (slot == nullptr || *function_of(slot) == &traced_slot) {
        return;
    }
    {
        const slots_lock lock;
        (*traced_slots)[slot] = *function_of(slot);
    }
    *function_of(slot) = &traced_slot;
}

} // namespace tsan_shim

void QMetaObject::activate(QObject* sender, int signal_index, void** arguments)
{
    static const auto real = next<void (*)(QObject*, int, void**)>("_ZN11QMetaObject8activateEP7QObjectiPPv");
    const QMetaObject* declaring = nullptr;
    int local = -1;
    tsan_shim::signal_of_index(sender, signal_index, declaring, local);
    emit_handing_over(sender, declaring, local, [&] { real(sender, signal_index, arguments); });
}

void QMetaObject::activate(QObject* sender, const QMetaObject* meta, int local_signal_index, void** arguments)
{
    static const auto real = next<void (*)(QObject*, const QMetaObject*, int, void**)>(
        "_ZN11QMetaObject8activateEP7QObjectPKS_iPPv");
    emit_handing_over(sender, meta, local_signal_index,
                      [&] { real(sender, meta, local_signal_index, arguments); });
}

void QMetaObject::activate(QObject* sender, int signal_offset, int local_signal_index, void** arguments)
{
    static const auto real =
        next<void (*)(QObject*, int, int, void**)>("_ZN11QMetaObject8activateEP7QObjectiiPPv");
    const QMetaObject* declaring = nullptr;
    int local = -1;
    tsan_shim::signal_of_index(sender, signal_offset + local_signal_index, declaring, local);
    emit_handing_over(sender, declaring, local,
                      [&] { real(sender, signal_offset, local_signal_index, arguments); });
}

bool QMetaObject::invokeMethodImpl(QObject* object, QtPrivate::QSlotObjectBase* slot, Qt::ConnectionType type,
                                   void* result)
{
    static const auto real = next<bool (*)(QObject*, QtPrivate::QSlotObjectBase*, Qt::ConnectionType, void*)>(
        "_ZN11QMetaObject16invokeMethodImplEP7QObjectPN9QtPrivate15QSlotObjectBaseEN2Qt14ConnectionTypeEPv");
    tsan_shim::trace_slot(slot);
    return post_handing_over(queue_of_object(object), [&] { return real(object, slot, type, result); });
}

void QCoreApplication::postEvent(QObject* receiver, QEvent* event, int priority)
{
    static const auto real =
        next<void (*)(QObject*, QEvent*, int)>("_ZN16QCoreApplication9postEventEP7QObjectP6QEventi");
    post_handing_over(queue_of_object(receiver), [&] { real(receiver, event, priority); });
}

bool QMetaObject::invokeMethod(QObject* object, const char* member, Qt::ConnectionType type,
                               QGenericReturnArgument result, QGenericArgument a0, QGenericArgument a1,
                               QGenericArgument a2, QGenericArgument a3, QGenericArgument a4,
                               QGenericArgument a5, QGenericArgument a6, QGenericArgument a7,
                               QGenericArgument a8, QGenericArgument a9)
{
    static const auto real = next<bool (*)(
        QObject*, const char*, Qt::ConnectionType, QGenericReturnArgument, QGenericArgument, QGenericArgument,
        QGenericArgument, QGenericArgument, QGenericArgument, QGenericArgument, QGenericArgument,
        QGenericArgument, QGenericArgument, QGenericArgument)>(
        "_ZN11QMetaObject12invokeMethodEP7QObjectPKcN2Qt14ConnectionTypeE22QGenericReturnArgument16"
        "QGenericArgumentS7_S7_S7_S7_S7_S7_S7_S7_S7_");
    return post_handing_over(queue_of_object(object), [&] {
        return real(object, member, type, result, a0, a1, a2, a3, a4, a5, a6, a7, a8, a9);
    });
}

void QObject::deleteLater()
{
    static const auto real = next<void (*)(QObject*)>("_ZN7QObject11deleteLaterEv");
    if (void* queue = queue_of_object(this)) {
        __tsan_release(queue);
    }
    const qt_machinery machinery;
    real(this);
}

// What was posted to the object before is delivered on the new thread.
void QObject::moveToThread(QThread* target)
{
    static const auto real = next<void (*)(QObject*, QThread*)>("_ZN7QObject12moveToThreadEP7QThread");
    if (void* queue = queue_of_object(this)) {
        __tsan_acquire(queue);
    }
    {
        const qt_machinery machinery;
        real(this, target);
    }
    tsan_shim::object_moved(this, target);
    if (void* queue = queue_of(target)) {
        __tsan_release(queue);
    }
}

// A timer without a receiver fires on the calling thread.
void QTimer::singleShot(int milliseconds, Qt::TimerType type, const QObject* receiver, const char* member)
{
    static const auto real = next<void (*)(int, Qt::TimerType, const QObject*, const char*)>(
        "_ZN6QTimer10singleShotEiN2Qt9TimerTypeEPK7QObjectPKc");
    void* queue = receiver != nullptr ? queue_of_object(receiver) : queue_of(QThread::currentThread());
    post_handing_over(queue, [&] { real(milliseconds, type, receiver, member); });
}

void QTimer::singleShotImpl(int milliseconds, Qt::TimerType type, const QObject* receiver,
                            QtPrivate::QSlotObjectBase* slot)
{
    static const auto real = next<void (*)(int, Qt::TimerType, const QObject*, QtPrivate::QSlotObjectBase*)>(
        "_ZN6QTimer14singleShotImplEiN2Qt9TimerTypeEPK7QObjectPN9QtPrivate15QSlotObjectBaseE");
    tsan_shim::trace_slot(slot);
    void* queue = receiver != nullptr ? queue_of_object(receiver) : queue_of(QThread::currentThread());
    post_handing_over(queue, [&] { real(milliseconds, type, receiver, slot); });
}

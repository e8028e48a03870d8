// Signals, slots and posted events. Every post of an event or queued call
// releases the event queue, which every event delivered to an object of the
// program acquires: a little more order than there is, in exchange for no
// reports about data handed over through them. A signal's emission acquires
// what was released when its connections were made, and a slot object's
// end what its calls did.

#include "shim.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QTimer>

#include <atomic>
#include <unordered_map>

char tsan_shim::event_queue;

using tsan_shim::event_queue_acquire;
using tsan_shim::event_queue_release;
using tsan_shim::next;
using tsan_shim::qt_machinery;

namespace {

// What the connections of a sender are keyed on (its address itself is
// the end of a QThread, in qt_threads.cpp).
void* connections_of(const QObject* sender)
{
    return const_cast<char*>(reinterpret_cast<const char*>(sender)) + 1;
}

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

void traced_slot(int which, QtPrivate::QSlotObjectBase* slot, QObject* receiver, void** arguments, bool* result)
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

void trace(QtPrivate::QSlotObjectBase* slot)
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

} // namespace

QMetaObject::Connection QObject::connectImpl(const QObject* sender, void** signal, const QObject* receiver,
                                             void** slot_pointer, QtPrivate::QSlotObjectBase* slot,
                                             Qt::ConnectionType type, const int* types,
                                             const QMetaObject* sender_meta_object)
{
    static const auto real =
        next<QMetaObject::Connection (*)(const QObject*, void**, const QObject*, void**, QtPrivate::QSlotObjectBase*,
                                         Qt::ConnectionType, const int*, const QMetaObject*)>(
            "_ZN7QObject11connectImplEPKS_PPvS1_S3_PN9QtPrivate15QSlotObjectBaseEN2Qt14ConnectionTypeEPKiPK11"
            "QMetaObject");
    trace(slot);
    __tsan_release(connections_of(sender));
    const qt_machinery machinery;
    return real(sender, signal, receiver, slot_pointer, slot, type, types, sender_meta_object);
}

bool QObject::disconnectImpl(const QObject* sender, void** signal, const QObject* receiver, void** slot,
                             const QMetaObject* sender_meta_object)
{
    static const auto real =
        next<bool (*)(const QObject*, void**, const QObject*, void**, const QMetaObject*)>(
            "_ZN7QObject14disconnectImplEPKS_PPvS1_S3_PK11QMetaObject");
    const qt_machinery machinery;
    return real(sender, signal, receiver, slot, sender_meta_object);
}

bool QObject::disconnect(const QMetaObject::Connection& connection)
{
    static const auto real =
        next<bool (*)(const QMetaObject::Connection&)>("_ZN7QObject10disconnectERKN11QMetaObject10ConnectionE");
    const qt_machinery machinery;
    return real(connection);
}

void QMetaObject::activate(QObject* sender, int signal_index, void** arguments)
{
    static const auto real = next<void (*)(QObject*, int, void**)>("_ZN11QMetaObject8activateEP7QObjectiPPv");
    __tsan_acquire(connections_of(sender));
    event_queue_release();
    const qt_machinery machinery(qt_machinery::kind::hands_over);
    real(sender, signal_index, arguments);
    event_queue_release();
}

void QMetaObject::activate(QObject* sender, const QMetaObject* meta, int local_signal_index, void** arguments)
{
    static const auto real = next<void (*)(QObject*, const QMetaObject*, int, void**)>(
        "_ZN11QMetaObject8activateEP7QObjectPKS_iPPv");
    __tsan_acquire(connections_of(sender));
    event_queue_release();
    const qt_machinery machinery(qt_machinery::kind::hands_over);
    real(sender, meta, local_signal_index, arguments);
    event_queue_release();
}

void QMetaObject::activate(QObject* sender, int signal_offset, int local_signal_index, void** arguments)
{
    static const auto real =
        next<void (*)(QObject*, int, int, void**)>("_ZN11QMetaObject8activateEP7QObjectiiPPv");
    __tsan_acquire(connections_of(sender));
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
    trace(slot);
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
    event_queue_release();
    const qt_machinery machinery(qt_machinery::kind::hands_over);
    const bool invoked = real(object, member, type, result, a0, a1, a2, a3, a4, a5, a6, a7, a8, a9);
    event_queue_release();
    return invoked;
}

void QObject::deleteLater()
{
    static const auto real = next<void (*)(QObject*)>("_ZN7QObject11deleteLaterEv");
    event_queue_release();
    const qt_machinery machinery;
    real(this);
}

void QTimer::singleShot(int milliseconds, Qt::TimerType type, const QObject* receiver, const char* member)
{
    static const auto real = next<void (*)(int, Qt::TimerType, const QObject*, const char*)>(
        "_ZN6QTimer10singleShotEiN2Qt9TimerTypeEPK7QObjectPKc");
    event_queue_release();
    const qt_machinery machinery(qt_machinery::kind::hands_over);
    real(milliseconds, type, receiver, member);
}

void QTimer::singleShotImpl(int milliseconds, Qt::TimerType type, const QObject* receiver,
                            QtPrivate::QSlotObjectBase* slot)
{
    static const auto real = next<void (*)(int, Qt::TimerType, const QObject*, QtPrivate::QSlotObjectBase*)>(
        "_ZN6QTimer14singleShotImplEiN2Qt9TimerTypeEPK7QObjectPN9QtPrivate15QSlotObjectBaseE");
    trace(slot);
    event_queue_release();
    const qt_machinery machinery(qt_machinery::kind::hands_over);
    real(milliseconds, type, receiver, slot);
}

// The connections the program makes, kept beside Qt's own lists so that an
// emission knows which threads it posts to: a signal hands over to the
// receivers it reaches through a queued connection, and to no one else.
//
// Only the program's connections through function pointers and functors
// (QObject::connectImpl) are kept; a connection Qt makes by name inside its
// own libraries is not, and an emission through it hands nothing over.
// Receivers are never dereferenced here: each is watched through a guarded
// pointer and its thread noted when connected (and when the program moves
// it), so an emission never reads an object that another thread deletes.

#include "shim.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <map>
#include <unordered_map>
#include <utility>

using tsan_shim::next;
using tsan_shim::qt_machinery;

namespace {

struct link
{
    const QObject* receiver;
    QPointer<QObject> alive;
    QThread* receiver_thread;
    Qt::ConnectionType type;
    // QMetaObject::Connection's shared record, to match a disconnection.
    const void* connection;
    // A member function slot's pointer, to match a disconnection by it.
    void* slot[2];
};

// A signal: the class that declares it and its index among that class's
// own signals.
using signal_id = std::pair<const QMetaObject*, int>;

struct sender_links
{
    QPointer<QObject> alive;
    std::map<signal_id, std::vector<link>> by_signal;
};

// Only the shim touches the table, under a lock the sanitizer does not see
// (a visible one would order every thread that connects or emits).
std::atomic_flag busy = ATOMIC_FLAG_INIT;
std::unordered_map<const QObject*, sender_links>* senders;

class table_lock
{
public:
    table_lock()
    {
        __tsan_ignore_thread_begin();
        while (busy.test_and_set(std::memory_order_acquire)) {
        }
        if (senders == nullptr) {
            senders = new std::unordered_map<const QObject*, sender_links>;
        }
    }
    ~table_lock()
    {
        busy.clear(std::memory_order_release);
        __tsan_ignore_thread_end();
    }
    table_lock(const table_lock&) = delete;
    table_lock& operator=(const table_lock&) = delete;
};

// QMetaObjectPrivate's signal count: the fourteenth entry of the class's
// meta data (revision 4 and later).
int signal_count(const QMetaObject* meta)
{
    return static_cast<int>(meta->d.data[13]);
}

// The signal that a pointer to a member function names, found as Qt finds
// it when it connects.
bool signal_of(const QMetaObject* meta, void** signal, signal_id& found)
{
    int index = -1;
    void* arguments[] = {&index, signal};
    for (; meta != nullptr; meta = meta->superClass()) {
        meta->static_metacall(QMetaObject::IndexOfMethod, 0, arguments);
        if (index >= 0 && index < signal_count(meta)) {
            found = {meta, index};
            return true;
        }
    }
    return false;
}

// The signal of an index among all signals of the object's class and its
// bases, the first base's first.
bool signal_at(const QObject* sender, int signal_index, signal_id& found)
{
    std::vector<const QMetaObject*> chain;
    for (const QMetaObject* meta = sender->metaObject(); meta != nullptr; meta = meta->superClass()) {
        chain.push_back(meta);
    }
    int offset = 0;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const int count = signal_count(*it);
        if (signal_index < offset + count) {
            found = {*it, signal_index - offset};
            return signal_index >= offset;
        }
        offset += count;
    }
    return false;
}

// A signal named as in the SIGNAL macro ("2name(types)").
bool signal_named(const QObject* sender, const char* name, signal_id& found)
{
    if (name == nullptr || name[0] == '\0') {
        return false;
    }
    const QByteArray normalized = QMetaObject::normalizedSignature(name + 1);
    const QMetaObject* meta = sender->metaObject();
    const int method = meta->indexOfSignal(normalized.constData());
    for (; method >= 0 && meta != nullptr; meta = meta->superClass()) {
        if (method >= meta->methodOffset()) {
            // A class's signals come first among its methods.
            found = {meta, method - meta->methodOffset()};
            return true;
        }
    }
    return false;
}

// Removes the links of the sender's signal (all signals when null) to the
// receiver (any when null) through the member function slot (any when null).
void forget(const QObject* sender, const signal_id* signal, const QObject* receiver, void** slot)
{
    const auto found = senders->find(sender);
    if (found == senders->end()) {
        return;
    }
    for (auto& [id, links] : found->second.by_signal) {
        if (signal != nullptr && id != *signal) {
            continue;
        }
        links.erase(std::remove_if(links.begin(), links.end(),
                                   [&](const link& each) {
                                       return (receiver == nullptr || each.receiver == receiver) &&
                                              (slot == nullptr ||
                                               (each.slot[0] == slot[0] && each.slot[1] == slot[1]));
                                   }),
                    links.end());
    }
}

// The sender's links, none left from an object that was at its address
// before (one of Qt's own classes ends unseen).
sender_links* links_of(const QObject* sender, bool make)
{
    auto found = senders->find(sender);
    if (found != senders->end() && found->second.alive.isNull()) {
        senders->erase(found);
        found = senders->end();
    }
    if (found == senders->end()) {
        if (!make) {
            return nullptr;
        }
        found =
            senders->emplace(sender, sender_links{QPointer<QObject>(const_cast<QObject*>(sender)), {}}).first;
    }
    return &found->second;
}

} // namespace

namespace tsan_shim {

std::vector<void*> queues_reached(const QObject* sender, const QMetaObject* declaring, int local_signal)
{
    std::vector<void*> queues;
    const table_lock lock;
    sender_links* links = links_of(sender, false);
    if (links == nullptr) {
        return queues;
    }
    const auto found = links->by_signal.find({declaring, local_signal});
    if (found == links->by_signal.end()) {
        return queues;
    }
    std::vector<link>& list = found->second;
    list.erase(std::remove_if(list.begin(), list.end(), [](const link& each) { return each.alive.isNull(); }),
               list.end());
    QThread* const here = QThread::currentThread();
    for (const link& each : list) {
        const Qt::ConnectionType type = static_cast<Qt::ConnectionType>(each.type & ~Qt::UniqueConnection);
        const bool queued = type == Qt::QueuedConnection || type == Qt::BlockingQueuedConnection ||
                            (type == Qt::AutoConnection && each.receiver_thread != here);
        void* const queue = queue_of(each.receiver_thread);
        if (queued && queue != nullptr && std::find(queues.begin(), queues.end(), queue) == queues.end()) {
            queues.push_back(queue);
        }
    }
    return queues;
}

void object_moved(const QObject* object, QThread* target)
{
    // The children move with it.
    std::vector<const QObject*> moved{object};
    for (std::size_t i = 0; i < moved.size(); ++i) {
        for (const QObject* child : moved[i]->children()) {
            moved.push_back(child);
        }
    }
    std::sort(moved.begin(), moved.end());
    const table_lock lock;
    for (auto& [sender, links] : *senders) {
        for (auto& [id, list] : links.by_signal) {
            for (link& each : list) {
                if (std::binary_search(moved.begin(), moved.end(), each.receiver)) {
                    each.receiver_thread = target;
                }
            }
        }
    }
}

void sender_gone(const QObject* object)
{
    const table_lock lock;
    senders->erase(object);
}

} // namespace tsan_shim

QMetaObject::Connection QObject::connectImpl(const QObject* sender, void** signal, const QObject* receiver,
                                             void** slot_pointer, QtPrivate::QSlotObjectBase* slot,
                                             Qt::ConnectionType type, const int* types,
                                             const QMetaObject* sender_meta_object)
{
    static const auto real = next<QMetaObject::Connection (*)(const QObject*, void**, const QObject*, void**,
                                                              QtPrivate::QSlotObjectBase*, Qt::ConnectionType,
                                                              const int*, const QMetaObject*)>(
        "_ZN7QObject11connectImplEPKS_PPvS1_S3_PN9QtPrivate15QSlotObjectBaseEN2Qt14ConnectionTypeEPKiPK11"
        "QMetaObject");
    tsan_shim::trace_slot(slot);
    // What was done before the connection is seen by its emissions.
    __tsan_release(tsan_shim::connections_of(sender));
    const qt_machinery machinery;
    QMetaObject::Connection made =
        real(sender, signal, receiver, slot_pointer, slot, type, types, sender_meta_object);
    signal_id id;
    if (made && sender != nullptr && receiver != nullptr && signal != nullptr &&
        signal_of(sender_meta_object, signal, id)) {
        link added{receiver,
                   QPointer<QObject>(const_cast<QObject*>(receiver)),
                   receiver->thread(),
                   type,
                   *reinterpret_cast<void* const*>(&made),
                   {nullptr, nullptr}};
        if (slot_pointer != nullptr) {
            added.slot[0] = slot_pointer[0];
            added.slot[1] = slot_pointer[1];
        }
        const table_lock lock;
        links_of(sender, true)->by_signal[id].push_back(std::move(added));
    }
    return made;
}

bool QObject::disconnectImpl(const QObject* sender, void** signal, const QObject* receiver, void** slot,
                             const QMetaObject* sender_meta_object)
{
    static const auto real =
        next<bool (*)(const QObject*, void**, const QObject*, void**, const QMetaObject*)>(
            "_ZN7QObject14disconnectImplEPKS_PPvS1_S3_PK11QMetaObject");
    const qt_machinery machinery;
    const bool done = real(sender, signal, receiver, slot, sender_meta_object);
    if (done && sender != nullptr) {
        signal_id id;
        const bool one_signal = signal != nullptr && signal_of(sender_meta_object, signal, id);
        if (signal == nullptr || one_signal) {
            const table_lock lock;
            forget(sender, one_signal ? &id : nullptr, receiver, slot);
        }
    }
    return done;
}

bool QObject::disconnect(const QMetaObject::Connection& connection)
{
    static const auto real = next<bool (*)(const QMetaObject::Connection&)>(
        "_ZN7QObject10disconnectERKN11QMetaObject10ConnectionE");
    const void* const record = *reinterpret_cast<void* const*>(&connection);
    const qt_machinery machinery;
    const bool done = real(connection);
    if (done && record != nullptr) {
        const table_lock lock;
        for (auto& [sender, links] : *senders) {
            for (auto& [id, list] : links.by_signal) {
                list.erase(std::remove_if(list.begin(), list.end(),
                                          [record](const link& each) { return each.connection == record; }),
                           list.end());
            }
        }
    }
    return done;
}

// By name: the program's links all call slot objects, which a disconnection
// naming a method leaves; without a method every link to the receiver goes.
bool QObject::disconnect(const QObject* sender, const char* signal, const QObject* receiver,
                         const char* method)
{
    static const auto real = next<bool (*)(const QObject*, const char*, const QObject*, const char*)>(
        "_ZN7QObject10disconnectEPKS_PKcS1_S3_");
    const qt_machinery machinery;
    const bool done = real(sender, signal, receiver, method);
    if (done && sender != nullptr && method == nullptr) {
        signal_id id;
        const bool one_signal = signal != nullptr && signal_named(sender, signal, id);
        if (signal == nullptr || one_signal) {
            const table_lock lock;
            forget(sender, one_signal ? &id : nullptr, receiver, nullptr);
        }
    }
    return done;
}

// For the activations that name the signal by its index among all the
// class's signals.
namespace tsan_shim {

bool signal_of_index(const QObject* sender, int signal_index, const QMetaObject*& declaring, int& local)
{
    signal_id id;
    if (!signal_at(sender, signal_index, id)) {
        return false;
    }
    declaring = id.first;
    local = id.second;
    return true;
}

} // namespace tsan_shim

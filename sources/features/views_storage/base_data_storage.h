#pragma once

#include "features/scripting/core/script_id.h"
#include "features/views_storage/base_data_item.h"
#include "features/views_storage/base_data_storage_listener.h"
#include "features/views_storage/data_record.h"
#include "features/views_storage/record_chunks.h"

#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <QObject>
#include <QVector>

#include <atomic>

// Keeps, in append order, every item of one kind that the decoders of a
// workspace produced, and hands each new item and each clear to its
// listeners (the item models). Indexes are never reused, not even after a
// clear, so index order is append order over the storage's whole life.
// The items are kept as compact records; item objects are built only for
// callers that ask for them (items(), itemOf()).
class BaseDataStorage : public QObject
{
    Q_OBJECT

public:
    explicit BaseDataStorage(QObject* parent = nullptr);
    ~BaseDataStorage() override;

    int count() const;
    // Every record, in append order: a copy made under the storage lock.
    QVector<DataRecord> records() const;
    // The same as item objects, built for this call (a packet's object links
    // to its root and children among the returned objects).
    QVector<BaseDataItemPtr> items() const;
    // At most maxCount records, in order, from the one with that index on
    // (or the first greater one): a slice of records() for callers that walk
    // a big storage without copying it whole.
    QVector<DataRecord> records(qint64 fromIndex, int maxCount) const;
    // The record with that index; false when the storage holds none.
    bool find(qint64 index, DataRecord& record) const;
    // The source and span of the records with those indexes, in one lock:
    // spans[i] for indexes[i], its found flag false where none is held.
    void findSpans(const qint64* indexes, int count, RecordSpan* spans) const;
    // The records with those indexes, in one lock, in order, as runs of
    // records whose fields are read as asked for: visit(i, run) with run
    // (a RecordChunks::Run) holding the records of indexes[i] on, for each
    // index the storage holds. visit runs under the lock, so it must neither
    // call back into the storage nor keep the run.
    template <typename Visit>
    void visitRecords(const qint64* indexes, int count, Visit visit) const
    {
        QMutexLocker locker(&m_mutex);
        m_records.visitIndexes(indexes, count, visit);
    }
    // Bytes the held records take (their chunks and tables, not the shared
    // texts' characters), for measurements.
    qint64 heldBytes() const;

    // A new item object for one record of any kind. A packet's object names
    // its root by index only.
    static BaseDataItemPtr itemOf(const DataRecord& record);

    // The index the next item will get; readable without the storage lock.
    qint64 counter() const { return m_counter.load(); }

    void addListener(BaseDataStorageListener* listener);
    void removeListener(BaseDataStorageListener* listener);

    // Both emit their signal with the index of the last item ever appended
    // before the clear (-1 when none was), once the storage lock is released,
    // so a receiver may call back into the storage.
    virtual void clearAll();
    virtual void clear(script::id sourceId);

signals:
    void clearAll(qint64 id);
    void clearSourceId(script::id source_id, qint64 id);

protected:
    void lock() const { m_mutex.lock(); }
    void unlock() const { m_mutex.unlock(); }

    // Holds the storage lock for one scope, for the subclasses' appends.
    class Locker
    {
    public:
        explicit Locker(const BaseDataStorage& storage) : m_storage(storage) { m_storage.lock(); }
        ~Locker() { m_storage.unlock(); }
        Locker(const Locker&) = delete;
        Locker& operator=(const Locker&) = delete;

    private:
        const BaseDataStorage& m_storage;
    };

    // These expect the caller to hold the storage lock; the clears are the
    // bodies of clearAll() and clear(), for overrides that do more under the
    // same lock. Each returns the id its signal carries: the caller emits the
    // signal once it has released the lock.
    qint64 nextIndex();
    void append(const DataRecord& record);
    // Several records appended under one lock by the subclasses' batch
    // appends: appendHeld adds one (with the index nextIndex gave it) to the
    // records and, when a listener listens, to added; handOver then gives
    // the listeners everything added in one go. Both expect the caller to
    // hold the storage lock.
    void appendHeld(DataRecord&& record, QVector<DataRecord>& added);
    // Makes room in added for that many records when a listener listens.
    void reserveAdded(QVector<DataRecord>& added, int count) const;
    void handOver(const QVector<DataRecord>& added);
    const RecordChunks& heldRecords() const { return m_records; }
    // Item objects for a snapshot of records.
    virtual QVector<BaseDataItemPtr> makeItems(const QVector<DataRecord>& records) const;
    qint64 clearAllLocked();
    qint64 clearLocked(script::id sourceId);

private:
    mutable QMutex m_mutex;
    RecordChunks m_records;
    std::atomic<qint64> m_counter{0};
    QList<BaseDataStorageListener*> m_listeners;
};

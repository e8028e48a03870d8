/*
 * Stores decoded records in append order behind one mutex and passes additions and clears on to
 * the registered listeners. Listeners are called while the storage lock is held, so their pending
 * lists change in step with the records; the Qt signals go out after it is released. Batch appends
 * collect their records in a list that is delivered once at the end. Reads copy records out under
 * the lock, and item objects are built from such copies.
 */
#include "features/views_storage/base_data_storage.h"

#include "features/views_storage/decoder_item.h"
#include "features/views_storage/hex_item.h"
#include "features/views_storage/packetdata/packet_item.h"
#include "features/views_storage/raw_item.h"

#include <QMutexLocker>

#include <algorithm>
#include <utility>

namespace {

void registerStorageMetaTypes()
{
    // The static's initialiser runs once, at the first construction, however many storages are
    // created.
    static const bool registered = [] {
        qRegisterMetaType<BaseDataItemPtr>("BaseDataItemPtr");
        qRegisterMetaType<DataRecord>("DataRecord");
        qRegisterMetaType<script::id>("script::id");
        return true;
    }();
    Q_UNUSED(registered)
}

} // namespace

BaseDataStorage::BaseDataStorage(QObject* parent) : QObject(parent)
{
    registerStorageMetaTypes();
}

BaseDataStorage::~BaseDataStorage()
{
    // The listeners hear of the end of the items once more.
    qint64 id = -1;
    {
        Locker locker(*this);
        id = clearAllLocked();
    }
    emit clearAll(id);
}

int BaseDataStorage::count() const
{
    QMutexLocker locker(&m_mutex);
    return m_records.count();
}

QVector<DataRecord> BaseDataStorage::records() const
{
    QMutexLocker locker(&m_mutex);
    return m_records.records();
}

QVector<BaseDataItemPtr> BaseDataStorage::items() const
{
    // The objects are built outside the lock, so appends wait only for the copy.
    return makeItems(records());
}

QVector<DataRecord> BaseDataStorage::records(qint64 fromIndex, int maxCount) const
{
    QMutexLocker locker(&m_mutex);
    return m_records.records(fromIndex, maxCount);
}

// The caller provides room for count spans. One lock covers the whole loop, so all the spans
// describe the same state of the storage.
void BaseDataStorage::findSpans(const qint64* indexes, int count, RecordSpan* spans) const
{
    QMutexLocker locker(&m_mutex);
    for (int i = 0; i < count; ++i) {
        spans[i] = m_records.findSpan(indexes[i]);
    }
}

bool BaseDataStorage::find(qint64 index, DataRecord& record) const
{
    QMutexLocker locker(&m_mutex);
    return m_records.find(index, record);
}

qint64 BaseDataStorage::heldBytes() const
{
    QMutexLocker locker(&m_mutex);
    return m_records.memoryBytes();
}

QVector<BaseDataItemPtr> BaseDataStorage::makeItems(const QVector<DataRecord>& records) const
{
    QVector<BaseDataItemPtr> objects;
    objects.reserve(records.size());
    for (const DataRecord& record : records) {
        objects.append(itemOf(record));
    }
    return objects;
}

// Chooses the item class by the record's kind, widening the channel back to 64 bits for the
// constructors.
BaseDataItemPtr BaseDataStorage::itemOf(const DataRecord& record)
{
    const qint64 channel = record.channel;
    switch (record.kind) {
    case DataKind::Hex:
        return QSharedPointer<HexItem>::create(record.index, record.sourceId, static_cast<quint8>(record.value),
                                               channel, record.startSample, record.endSample);
    case DataKind::Raw:
        return QSharedPointer<RawItem>::create(record.index, record.sourceId, channel, record.startSample,
                                               record.endSample, record.text);
    case DataKind::Packet:
        return QSharedPointer<PacketItem>::create(record, BaseDataItemPtr());
    case DataKind::Decoder: {
        // Stands in for a missing extra, so a decoder record without one gives an item with empty
        // lists. It has to outlive the reference bound to it below.
        const DataRecordExtra empty;
        const DataRecordExtra& extra = record.extra ? *record.extra : empty;
        return QSharedPointer<DecoderItem>::create(record.index, record.sourceId, channel, record.startSample,
                                                   record.endSample, extra.contentTexts, extra.samplePoints,
                                                   extra.samplePointTypes, static_cast<quint8>(record.value),
                                                   record.text);
    }
    }
    // Reached only by a kind outside the four cases; the caller then gets a null pointer.
    return {};
}

void BaseDataStorage::addListener(BaseDataStorageListener* listener)
{
    QMutexLocker locker(&m_mutex);
    m_listeners.append(listener);
}

void BaseDataStorage::removeListener(BaseDataStorageListener* listener)
{
    // Waits for a hand-over running under the storage lock, so once this returns no later one
    // reaches the listener.
    QMutexLocker locker(&m_mutex);
    m_listeners.removeAll(listener);
}

qint64 BaseDataStorage::nextIndex()
{
    // Returns the value before the increment, so the first index is 0. Clears leave the counter
    // alone, which keeps indexes unique.
    return m_counter.fetch_add(1);
}

void BaseDataStorage::append(const DataRecord& record)
{
    m_records.append(record);
    for (BaseDataStorageListener* listener : qAsConst(m_listeners)) {
        listener->addChange(record);
    }
}

void BaseDataStorage::appendHeld(DataRecord&& record, QVector<DataRecord>& added)
{
    // The storage takes its copy first, because the move below empties the record.
    m_records.append(record);
    if (!m_listeners.isEmpty()) {
        added.append(std::move(record));
    }
}

void BaseDataStorage::reserveAdded(QVector<DataRecord>& added, int count) const
{
    if (!m_listeners.isEmpty()) {
        added.reserve(count);
    }
}

void BaseDataStorage::handOver(const QVector<DataRecord>& added)
{
    // Also the case when nobody listens, since appendHeld then collects nothing.
    if (added.isEmpty()) {
        return;
    }
    for (BaseDataStorageListener* listener : qAsConst(m_listeners)) {
        listener->addChanges(added);
    }
}

void BaseDataStorage::clearAll()
{
    qint64 id = -1;
    {
        Locker locker(*this);
        id = clearAllLocked();
    }
    emit clearAll(id);
}

qint64 BaseDataStorage::clearAllLocked()
{
    // The counter is one past the last index given out: after indexes 0 to 4 it is 5 and the id is
    // 4; before any item it is 0 and the id is -1.
    const qint64 id = m_counter.load() - 1;
    m_records.clear();
    for (BaseDataStorageListener* listener : qAsConst(m_listeners)) {
        listener->clearChanges();
    }
    return id;
}

void BaseDataStorage::clear(script::id sourceId)
{
    qint64 id = -1;
    {
        Locker locker(*this);
        id = clearLocked(sourceId);
    }
    emit clearSourceId(sourceId, id);
}

qint64 BaseDataStorage::clearLocked(script::id sourceId)
{
    const qint64 id = m_counter.load() - 1;
    // In order, so the models can go on relying on index order. The dropped
    // records are released here, before the clear returns.
    m_records.removeSource(sourceId);
    // Records of this source still pending with a listener go under the same lock, so a model
    // can't take them after the clear.
    for (BaseDataStorageListener* listener : qAsConst(m_listeners)) {
        listener->clearSourceId(sourceId);
    }
    return id;
}

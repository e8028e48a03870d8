/*
 * Turns packets into records and links each child to a root by index. The storage lock covers both
 * the records and m_currentRoots, the last root of each source, so an append or a clear changes
 * them together. Readers go the other way: family collects a root's children from the records, and
 * makeItems rebuilds linked objects from a batch of them.
 */
#include "features/views_storage/packetdata/packet_storage.h"

#include "features/views_storage/packetdata/packet_item.h"

#include <QDebug>

#include <utility>

PacketStorage::PacketStorage(QObject* parent) : BaseDataStorage(parent) {}

void PacketStorage::append(quint64 source, bool root, int channel, qint64 start, qint64 end,
                           const QString& title, const QString& content, const QColor& titleColor,
                           const QColor& contentColor)
{
    Locker locker(*this);
    BaseDataStorage::append(
        recordOf(source, Packet{root, channel, start, end, title, content, titleColor, contentColor}));
}

void PacketStorage::append(quint64 source, Packet* packets, int count)
{
    QVector<DataRecord> added;
    Locker locker(*this);
    reserveAdded(added, count);
    for (int i = 0; i < count; ++i) {
        // Roots are noted packet by packet, so a child can hang under a root from earlier in this
        // batch or from a previous call.
        appendHeld(recordOf(source, std::move(packets[i])), added);
    }
    handOver(added);
}

DataRecord PacketStorage::recordOf(quint64 source, Packet&& packet)
{
    const qint64 index = nextIndex();

    qint64 parentIndex = -1;
    if (!packet.root) {
        // If a source's root got index 10, its children carry parentIndex 10 until that source
        // appends another root; roots of other sources don't matter.
        parentIndex = m_currentRoots.value(source, -1);
        if (parentIndex < 0) {
            // Kept as an unattached packet, so it still shows as a root.
            qCritical().noquote() << QStringLiteral("Child node without parent: ") << index;
        }
    }

    auto* extra = new DataRecordExtra;
    extra->content = std::move(packet.content);
    extra->titleColor = packet.titleColor;
    extra->contentColor = packet.contentColor;
    extra->parentIndex = parentIndex;
    DataRecord record =
        DataRecord::of(DataKind::Packet, index, source, packet.channel, packet.start, packet.end);
    record.text = std::move(packet.title);
    record.extra = QExplicitlySharedDataPointer<const DataRecordExtra>(extra);
    if (packet.root) {
        m_currentRoots.insert(source, index);
    }
    return record;
}

bool PacketStorage::family(qint64 rootIndex, DataRecord& root, QVector<DataRecord>& children,
                           qint64 lastIndex, int maxChildren) const
{
    children.clear();
    Locker locker(*this);
    // A child's index is refused here, while a packet that found no root passes, since its
    // parentIndex is -1 too.
    if (!heldRecords().find(rootIndex, root) || root.parentIndex() != -1) {
        return false;
    }
    if (maxChildren <= 0) {
        return true;
    }
    // A root's children follow it, up to the next packet of its source that
    // is not a child: its next root, or a packet that found no root.
    heldRecords().visitFrom(rootIndex + 1, [&](const DataRecord& record) {
        if (record.index > lastIndex) {
            return false;
        }
        // Sources may interleave: with root 10, a foreign record 11 and child 12, record 11 is
        // skipped and 12 is still found.
        if (record.sourceId != root.sourceId) {
            return true;
        }
        if (record.parentIndex() != rootIndex) {
            return false;
        }
        children.append(record);
        return children.size() < maxChildren;
    });
    return true;
}

// Links only within the given records, and a root must come before its children. If the batch
// starts at child 12 of root 10, that item has a null parent() but parentIndex() is still 10.
QVector<BaseDataItemPtr> PacketStorage::makeItems(const QVector<DataRecord>& records) const
{
    QVector<BaseDataItemPtr> objects;
    objects.reserve(records.size());
    QHash<qint64, QSharedPointer<PacketItem>> roots;
    for (const DataRecord& record : records) {
        const qint64 parentIndex = record.parentIndex();
        const QSharedPointer<PacketItem> parent =
            parentIndex < 0 ? QSharedPointer<PacketItem>() : roots.value(parentIndex);
        auto item = QSharedPointer<PacketItem>::create(record, parent);
        if (parent) {
            parent->addChild(item);
        } else if (parentIndex < 0) {
            roots.insert(record.index, item);
        }
        objects.append(item);
    }
    return objects;
}

void PacketStorage::clearAll()
{
    qint64 id = -1;
    {
        Locker locker(*this);
        id = clearAllLocked();
        // Forgotten under the same lock as the records, or a child appended in between would point
        // at a removed root.
        m_currentRoots.clear();
    }
    // Emitted after the block has released the lock, so directly connected slots don't run under
    // it.
    emit BaseDataStorage::clearAll(id);
}

void PacketStorage::clear(script::id sourceId)
{
    qint64 id = -1;
    {
        Locker locker(*this);
        id = clearLocked(sourceId);
        // Other sources keep their current roots, so their next children still attach.
        m_currentRoots.remove(sourceId);
    }
    emit clearSourceId(sourceId, id);
}

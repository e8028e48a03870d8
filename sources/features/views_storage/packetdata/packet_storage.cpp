#include "features/views_storage/packetdata/packet_storage.h"

#include "features/views_storage/packetdata/packet_item.h"

#include <QDebug>

PacketStorage::PacketStorage(QObject* parent) : BaseDataStorage(parent) {}

void PacketStorage::append(quint64 source, bool root, int channel, qint64 start, qint64 end,
                           const QString& title, const QString& content, const QColor& titleColor,
                           const QColor& contentColor)
{
    Locker locker(*this);
    const qint64 index = nextIndex();

    BaseDataItemPtr parent;
    if (!root) {
        parent = m_currentRoots.value(source);
        if (!parent) {
            // Kept as an unattached packet, so it still shows as a root.
            qCritical().noquote() << QStringLiteral("Child node without parent: ") << index;
        }
    }

    auto item = QSharedPointer<PacketItem>::create(index, parent, source, channel, start, end, title, content,
                                                   titleColor, contentColor);
    if (root) {
        m_currentRoots.insert(source, item);
    } else if (parent) {
        parent.staticCast<PacketItem>()->addChild(item);
    }
    BaseDataStorage::append(item);
}

void PacketStorage::clearAll()
{
    qint64 id = -1;
    {
        Locker locker(*this);
        id = clearAllLocked();
        m_currentRoots.clear();
    }
    emit BaseDataStorage::clearAll(id);
}

void PacketStorage::clear(script::id sourceId)
{
    qint64 id = -1;
    {
        Locker locker(*this);
        id = clearLocked(sourceId);
        m_currentRoots.remove(sourceId);
    }
    emit clearSourceId(sourceId, id);
}

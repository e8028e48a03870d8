/*
 * Carries one packet or field line as an object and converts it from and to a record. Links run
 * both ways: a root holds its children strongly, a child holds its root weakly beside the root's
 * plain index. The mutex covers only the child list, as the other fields are set in the
 * constructors and stay unchanged.
 */
#include "features/views_storage/packetdata/packet_item.h"

#include <QMutexLocker>

PacketItem::PacketItem(qint64 index, const BaseDataItemPtr& parent, script::id sourceId, qint64 channel,
                       qint64 startSample, qint64 endSample, const QString& title, const QString& content,
                       const QColor& titleColor, const QColor& contentColor)
    : BaseDataItem(index, sourceId, channel, startSample, endSample), m_title(title), m_content(content),
      m_titleColor(titleColor), m_contentColor(contentColor), m_parent(parent),
      m_parentIndex(parent ? parent->index() : -1)
{}

// The parent's index comes from the record, not from the object, so it is kept even when parent is
// null. A record without extra gives empty content and invalid colours.
PacketItem::PacketItem(const DataRecord& record, const BaseDataItemPtr& parent)
    : BaseDataItem(record.index, record.sourceId, record.channel, record.startSample, record.endSample),
      m_title(record.text), m_content(record.extra ? record.extra->content : QString()),
      m_titleColor(record.extra ? record.extra->titleColor : QColor()),
      m_contentColor(record.extra ? record.extra->contentColor : QColor()), m_parent(parent),
      m_parentIndex(record.parentIndex())
{}

DataRecord PacketItem::record() const
{
    DataRecord record = baseRecord(DataKind::Packet);
    record.text = m_title;
    auto* extra = new DataRecordExtra;
    extra->content = m_content;
    extra->titleColor = m_titleColor;
    extra->contentColor = m_contentColor;
    extra->parentIndex = m_parentIndex;
    // The shared pointer takes over the new object, which is read-only through the record from
    // here on.
    record.extra = QExplicitlySharedDataPointer<const DataRecordExtra>(extra);
    return record;
}

BaseDataItemPtr PacketItem::parent() const
{
    return m_parent.toStrongRef();
}

QList<BaseDataItemPtr> PacketItem::children() const
{
    QMutexLocker locker(&m_childrenMutex);
    // Returns a copy, so callers iterate without the lock and a later addChild does not change
    // their list.
    return m_children;
}

void PacketItem::addChild(const BaseDataItemPtr& child)
{
    QMutexLocker locker(&m_childrenMutex);
    m_children.append(child);
}

#pragma once

#include "features/views_storage/base_data_item.h"

#include <QColor>
#include <QList>
#include <QMutex>
#include <QString>
#include <QWeakPointer>

// A root packet of the packet view, or one field line under a root packet.
// The tree has two levels: a child never has children of its own.
class PacketItem : public BaseDataItem
{
public:
    PacketItem(qint64 index, const BaseDataItemPtr& parent, script::id sourceId, qint64 channel,
               qint64 startSample, qint64 endSample, const QString& title, const QString& content,
               const QColor& titleColor, const QColor& contentColor);
    // A packet as a record describes it; parent is the root object when the
    // caller has one, else null while parentIndex still names the root.
    PacketItem(const DataRecord& record, const BaseDataItemPtr& parent);

    const QString& title() const { return m_title; }
    const QString& content() const { return m_content; }
    const QColor& titleColor() const { return m_titleColor; }
    const QColor& contentColor() const { return m_contentColor; }

    // The root this child hangs under; null for a root, and null once the
    // root itself is gone (a root owns its children, not the other way
    // round, so clearing a storage frees both).
    BaseDataItemPtr parent() const;
    // The root's index, -1 for a root packet; stays valid after the root is gone.
    qint64 parentIndex() const { return m_parentIndex; }

    QList<BaseDataItemPtr> children() const;
    void addChild(const BaseDataItemPtr& child);

    DataRecord record() const override;

private:
    QString m_title;
    QString m_content;
    QColor m_titleColor;
    QColor m_contentColor;
    QWeakPointer<BaseDataItem> m_parent;
    qint64 m_parentIndex;
    QList<BaseDataItemPtr> m_children;
    mutable QMutex m_childrenMutex;
};

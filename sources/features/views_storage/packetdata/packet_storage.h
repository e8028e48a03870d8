#pragma once

#include "features/views_storage/base_data_storage.h"

#include <QColor>
#include <QHash>
#include <QString>

#include <limits>

// The packets that the decoders of one workspace wrote. A child packet hangs
// under the root packet its source appended last.
class PacketStorage : public BaseDataStorage
{
    Q_OBJECT

public:
    explicit PacketStorage(QObject* parent = nullptr);

    void append(quint64 source, bool root, int channel, qint64 start, qint64 end, const QString& title,
                const QString& content, const QColor& titleColor, const QColor& contentColor);

    struct Packet
    {
        bool root;
        int channel;
        qint64 start;
        qint64 end;
        QString title;
        QString content;
        QColor titleColor;
        QColor contentColor;
    };
    // Several packets of one source, in order, under one lock; the texts
    // are moved into the records.
    void append(quint64 source, Packet* packets, int count);

    using BaseDataStorage::clear;
    using BaseDataStorage::clearAll;
    void clearAll() override;
    void clear(script::id sourceId) override;

    // The root packet with that index and the children it holds now, in
    // append order; false when the storage holds no such root. Only children
    // up to the one with index lastIndex, and at most maxChildren of them:
    // a model asks for the children it knows of, which come first.
    bool family(qint64 rootIndex, DataRecord& root, QVector<DataRecord>& children,
                qint64 lastIndex = std::numeric_limits<qint64>::max(),
                int maxChildren = std::numeric_limits<int>::max()) const;

protected:
    QVector<BaseDataItemPtr> makeItems(const QVector<DataRecord>& records) const override;

private:
    // The record of one packet, its index taken now and its root found, with
    // the storage lock held.
    DataRecord recordOf(quint64 source, Packet&& packet);

    // Per source, the index of the root packet it appended last; guarded by
    // the storage lock.
    QHash<script::id, qint64> m_currentRoots;
};

Q_DECLARE_TYPEINFO(PacketStorage::Packet, Q_MOVABLE_TYPE);

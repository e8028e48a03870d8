#pragma once

#include "features/views_storage/base_data_storage.h"

#include <QColor>
#include <QHash>
#include <QString>

// The packets that the decoders of one workspace wrote. A child packet hangs
// under the root packet its source appended last.
class PacketStorage : public BaseDataStorage
{
    Q_OBJECT

public:
    explicit PacketStorage(QObject* parent = nullptr);

    void append(quint64 source, bool root, int channel, qint64 start, qint64 end, const QString& title,
                const QString& content, const QColor& titleColor, const QColor& contentColor);

    using BaseDataStorage::clear;
    using BaseDataStorage::clearAll;
    void clearAll() override;
    void clear(script::id sourceId) override;

private:
    // Per source, the root packet it appended last; guarded by the storage lock.
    QHash<script::id, BaseDataItemPtr> m_currentRoots;
};

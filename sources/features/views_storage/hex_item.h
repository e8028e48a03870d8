#pragma once

#include "features/views_storage/base_data_item.h"

#include <QHash>
#include <QString>

// One decoded byte of the hex view.
class HexItem : public BaseDataItem
{
public:
    HexItem(qint64 index, script::id sourceId, quint8 byte, qint64 channel, qint64 startSample,
            qint64 endSample);

    quint8 byte() const { return m_byte; }

    // Form 0: two lower-case hex digits; form 1: the byte read as one UTF-8
    // code unit (U+FFFD from 0x80 up); any other form: an empty text.
    // Fills its cache without a lock: only the hex model's thread calls it.
    QString text(int form);

private:
    quint8 m_byte;
    bool m_textCached = false;
    QHash<int, QString> m_textCache;
};

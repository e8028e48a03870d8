#pragma once

#include "features/views_storage/base_data_item.h"

#include <QString>

// One decoded byte of the hex view.
class HexItem : public BaseDataItem
{
public:
    HexItem(qint64 index, script::id sourceId, quint8 byte, qint64 channel, qint64 startSample,
            qint64 endSample);

    quint8 byte() const { return m_byte; }

    // Form 0: two lower-case hex digits; form 1: the byte read as one UTF-8
    // code unit (U+FFFD from 0x80 up); any other form: an empty text. Made
    // when asked: a capture holds millions of bytes and the view shows a few.
    QString text(int form) const;

private:
    quint8 m_byte;
};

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
    DataRecord record() const override;

    // Form 0: two lower-case hex digits; form 1: the byte read as one UTF-8
    // code unit (U+FFFD from 0x80 up); any other form: an empty text. Made
    // when asked: a capture holds millions of bytes and the view shows a few.
    QString text(int form) const { return textOf(m_byte, form); }
    // The same for any byte, for callers that hold the byte alone.
    static QString textOf(quint8 byte, int form);

private:
    quint8 m_byte;
};

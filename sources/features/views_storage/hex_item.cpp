/*
 * Holds one decoded byte with its span, turns it back into a Hex record and renders it as text on
 * request.
 */
#include "features/views_storage/hex_item.h"

HexItem::HexItem(qint64 index, script::id sourceId, quint8 byte, qint64 channel, qint64 startSample,
                 qint64 endSample)
    : BaseDataItem(index, sourceId, channel, startSample, endSample), m_byte(byte)
{}

DataRecord HexItem::record() const
{
    DataRecord record = baseRecord(DataKind::Hex);
    record.value = m_byte;
    return record;
}

QString HexItem::textOf(quint8 byte, int form)
{
    switch (form) {
    case 0: {
        static const char digits[] = "0123456789abcdef";
        // High nibble first: 0x3F gives digits[3] and digits[15], so "3f"; a leading zero is kept.
        const QChar pair[2] = {QLatin1Char(digits[byte >> 4]), QLatin1Char(digits[byte & 0x0F])};
        return QString(pair, 2);
    }
    case 1: {
        const char unit = static_cast<char>(byte);
        return QString::fromUtf8(&unit, 1);
    }
    default:
        return QString();
    }
}

#include "features/views_storage/hex_item.h"

HexItem::HexItem(qint64 index, script::id sourceId, quint8 byte, qint64 channel, qint64 startSample,
                 qint64 endSample)
    : BaseDataItem(index, sourceId, channel, startSample, endSample), m_byte(byte)
{}

QString HexItem::text(int form)
{
    if (!m_textCached) {
        m_textCache.insert(0, QStringLiteral("%1").arg(uint(m_byte), 2, 16, QLatin1Char('0')));
        const char unit = static_cast<char>(m_byte);
        m_textCache.insert(1, QString::fromUtf8(&unit, 1));
        m_textCached = true;
    }
    // operator[] adds the empty entry for an unknown form, as the cache is
    // meant to answer every form it was asked for.
    return m_textCache[form];
}

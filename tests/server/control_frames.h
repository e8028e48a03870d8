#pragma once

#include <QByteArray>
#include <QString>
#include <QtEndian>

#include <cstdint>

// Command frames as a client writes them, for the tests.
namespace control_frames {

inline QByteArray frame(quint8 command, const QByteArray& payload, quint16 trailer = 0x00AA)
{
    QByteArray bytes("\x00\x55", 2);
    bytes.append(char(command));
    char length[8];
    qToLittleEndian<quint64>(quint64(payload.size()), length);
    bytes.append(length, 8);
    bytes.append(payload);
    char tail[2];
    qToLittleEndian<quint16>(trailer, tail);
    bytes.append(tail, 2);
    return bytes;
}

// A frame head announcing a payload length, with no payload after it.
inline QByteArray head(quint8 command, quint64 length)
{
    QByteArray bytes("\x00\x55", 2);
    bytes.append(char(command));
    char field[8];
    qToLittleEndian<quint64>(length, field);
    bytes.append(field, 8);
    return bytes;
}

// The string payload of open and save: a count, then the UTF-8 bytes.
inline QByteArray text(const QString& value, qint64 count = -1)
{
    const QByteArray utf8 = value.toUtf8();
    char field[4];
    qToLittleEndian<quint32>(quint32(count < 0 ? utf8.size() : count), field);
    return QByteArray(field, 4) + utf8;
}

} // namespace control_frames

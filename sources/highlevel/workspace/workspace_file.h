#pragma once

// The container of workspace files: header values and the one stream
// version that files and in-memory copies are written and read with.

#include <QByteArray>
#include <QDataStream>
#include <QString>

namespace workspace_file {

constexpr qint64 magic = 0x4f5242454c515435; // "ORBELQT5"
constexpr qint32 container_version = 4;
constexpr qint32 container_version_2_0 = 3;
constexpr qint32 highlevel_key = static_cast<qint32>(0xA0B0C0D0u);
constexpr qint32 version_3_0 = 8; // ORBEL_HIGHLEVEL_VERSION_3_0
constexpr qint32 version_2_0 = 7; // ORBEL_HIGHLEVEL_VERSION_2_0
constexpr qint32 version_1_5 = 6; // ORBEL_HIGHLEVEL_VERSION_1_5
constexpr QDataStream::Version stream_version = QDataStream::Qt_5_15;

inline const QString suffix = QStringLiteral(".orbel");

// Big-endian, double precision, the pinned version.
inline void prepare(QDataStream& stream)
{
    stream.setVersion(stream_version);
    stream.setByteOrder(QDataStream::BigEndian);
    stream.setFloatingPointPrecision(QDataStream::DoublePrecision);
}

// Runs `write` into memory with the stream's settings, then hands the bytes
// to the stream: whatever locks `write` takes are not held while the stream
// waits (a full pipe, a slow disk). For the small parts of a workspace.
template <typename Write>
void write_through_memory(QDataStream& stream, Write write)
{
    QByteArray bytes;
    {
        QDataStream memory(&bytes, QIODevice::WriteOnly);
        memory.setVersion(stream.version());
        memory.setByteOrder(stream.byteOrder());
        memory.setFloatingPointPrecision(stream.floatingPointPrecision());
        write(memory);
    }
    stream.writeRawData(bytes.constData(), bytes.size());
}

} // namespace workspace_file

/*
 * Writes and reads one marker record, its version byte first, so that a refused version leaves the
 * record untouched.
 */
#include "features/annotations/marker.h"

#include "vel_cpp/utils/stream_operators.h"

#include <stdexcept>

namespace annotations {

namespace {
constexpr qint8 record_version = 3;
}

QDataStream& operator<<(QDataStream& stream, const marker& record)
{
    stream << record_version << record.id << record.sample << record.name
           << static_cast<qint8>(record.type & 0xFF);
    return stream;
}

QDataStream& operator>>(QDataStream& stream, marker& record)
{
    qint8 version = 0;
    stream >> version;
    if (version != record_version)
        throw std::runtime_error("unknown stream");
    qint8 type = 0;
    stream >> record.id >> record.sample >> record.name >> type;
    // Widened as unsigned: a stored 200 is read as -56 and must come back as 200.
    record.type = static_cast<std::uint8_t>(type);
    return stream;
}

} // namespace annotations

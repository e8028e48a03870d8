/*
 * Reads and writes byte vectors and strings as a 64-bit count followed by the raw bytes. A read
 * first passes its count through read_stream_count, which throws before the container is resized,
 * and then fills the storage directly in pieces.
 */
#include "vel_cpp/utils/stream_operators.h"

#include <QIODevice>

#include <algorithm>
#include <stdexcept>

namespace vel {

qint64 stream_bytes_left(const QDataStream& stream)
{
    // On a sequential device this is only what has arrived so far, so a container has to be there
    // in full before it is read.
    const QIODevice* device = stream.device();
    return device == nullptr ? 0 : device->bytesAvailable();
}

qint64 read_stream_count(QDataStream& stream, qint64 min_element_bytes)
{
    // With no bytes left to read, count is 0 and passes the checks below; the failure then shows
    // in the stream's status.
    qint64 count = 0;
    stream >> count;
    if (count < 0)
        throw std::runtime_error("invalid stream");
    // Dividing the bytes left cannot overflow, as multiplying the count could. With 10 bytes left
    // and elements of at least 4, the limit is 2 and a count of 3 throws.
    if (min_element_bytes > 0 && count > stream_bytes_left(stream) / min_element_bytes)
        throw std::runtime_error("invalid stream");
    return count;
}

namespace {

// Raw reads and writes take an int length: larger blocks go in pieces.
constexpr qint64 raw_piece_bytes = qint64(1) << 30;

void write_raw(QDataStream& stream, const char* data, qint64 length)
{
    for (qint64 done = 0; done < length;) {
        const qint64 piece = std::min(length - done, raw_piece_bytes);
        stream.writeRawData(data + done, static_cast<int>(piece));
        done += piece;
    }
}

void read_raw(QDataStream& stream, char* data, qint64 length)
{
    for (qint64 done = 0; done < length;) {
        const qint64 piece = std::min(length - done, raw_piece_bytes);
        stream.readRawData(data + done, static_cast<int>(piece));
        done += piece;
    }
}

} // namespace

} // namespace vel

QDataStream& operator<<(QDataStream& stream, const std::vector<std::uint8_t>& bytes)
{
    stream << static_cast<qint64>(bytes.size());
    vel::write_raw(stream, reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
    return stream;
}

QDataStream& operator>>(QDataStream& stream, std::vector<std::uint8_t>& bytes)
{
    const qint64 count = vel::read_stream_count(stream, 1);
    // The vector gets its full size first, because read_raw writes straight into its storage.
    bytes.assign(static_cast<std::size_t>(count), 0);
    vel::read_raw(stream, reinterpret_cast<char*>(bytes.data()), count);
    return stream;
}

QDataStream& operator<<(QDataStream& stream, const std::string& text)
{
    stream << static_cast<qint64>(text.size());
    vel::write_raw(stream, text.data(), static_cast<qint64>(text.size()));
    return stream;
}

QDataStream& operator>>(QDataStream& stream, std::string& text)
{
    // Straight into the string: a file may hold tens of megabytes of them.
    const qint64 count = vel::read_stream_count(stream, 1);
    text.assign(static_cast<std::size_t>(count), '\0');
    vel::read_raw(stream, text.data(), count);
    return stream;
}

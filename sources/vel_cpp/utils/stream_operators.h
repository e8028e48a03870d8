#pragma once

// Data-stream operators for standard containers: every sequence is a 64-bit
// signed element count followed by the elements. Counts read from a stream are
// checked against what the stream can still hold before anything is allocated,
// so a corrupt count is refused instead of exhausting memory.

#include <QDataStream>

#include <cstdint>
#include <string>
#include <vector>

namespace vel {

// Bytes that can still be read from the stream's device (0 without a device).
qint64 stream_bytes_left(const QDataStream& stream);

// Reads a 64-bit element count; throws std::runtime_error "invalid stream"
// when it is negative or when count elements of at least min_element_bytes
// each cannot fit in what is left of the stream.
qint64 read_stream_count(QDataStream& stream, qint64 min_element_bytes);

} // namespace vel

QDataStream& operator<<(QDataStream& stream, const std::vector<std::uint8_t>& bytes);
QDataStream& operator>>(QDataStream& stream, std::vector<std::uint8_t>& bytes);

// A string travels exactly like the byte vector of its characters.
QDataStream& operator<<(QDataStream& stream, const std::string& text);
QDataStream& operator>>(QDataStream& stream, std::string& text);

// Vectors of records: each element in its own encoding.
template <class T>
QDataStream& operator<<(QDataStream& stream, const std::vector<T>& items)
{
    stream << static_cast<qint64>(items.size());
    for (const T& item : items)
        stream << item;
    return stream;
}

// Surplus elements are destroyed and each element is read into its place;
// missing ones are added one at a time as they are read, so the vector grows
// with what the stream really holds, never with the count it announces (an
// element takes more bytes in memory than in the file). Reading stops at the
// first element the stream breaks off in; the caller sees it in the status.
template <class T>
QDataStream& operator>>(QDataStream& stream, std::vector<T>& items)
{
    const auto count = static_cast<std::size_t>(vel::read_stream_count(stream, 1));
    if (items.size() > count)
        items.resize(count);
    for (std::size_t i = 0; i < count && stream.status() == QDataStream::Ok; ++i) {
        if (i == items.size())
            items.emplace_back();
        stream >> items[i];
    }
    return stream;
}

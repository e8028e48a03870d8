#pragma once

#include <QByteArray>
#include <QDataStream>
#include <QIODevice>
#include <QList>
#include <QString>
#include <QtEndian>

#include <type_traits>

namespace vel {

namespace list_stream_detail {

// True when the stream holds the bytes a text or byte array announces. Qt's
// own reader sizes the element by the announced length (up to a megabyte at a
// time) before it reads the data, so a few bytes claiming a long text cost a
// large allocation each time they are read, and a peer's message is read
// again with every piece that arrives. The length is peeked, not consumed:
// Qt still reads and checks the element when the bytes are there.
inline bool announced_bytes_present(QDataStream& in, bool utf16)
{
    QIODevice* device = in.device();
    if (device == nullptr || in.version() <= QDataStream::Qt_1_0)
        return true;
    char head[4];
    if (device->peek(head, 4) != 4)
        return true; // Qt reports the short stream itself
    const quint32 length = in.byteOrder() == QDataStream::BigEndian ? qFromBigEndian<quint32>(head)
                                                                      : qFromLittleEndian<quint32>(head);
    if (length == 0xffffffffu)
        return true; // the null element
    if (utf16 && (length & 1u))
        return true; // half a character: Qt reports the corrupt data itself
    return qint64(length) <= device->bytesAvailable() - 4;
}

} // namespace list_stream_detail

// One value read as `in >> element` does, except that a text or byte array is
// read only once the stream holds all the bytes it announces (otherwise the
// stream reports ReadPastEnd, as Qt would after the allocation). Nothing is
// read from a stream that has already failed.
template <typename T>
void read_element(QDataStream& in, T& element)
{
    if (in.status() != QDataStream::Ok)
        return;
    if constexpr (std::is_same_v<T, QString> || std::is_same_v<T, QByteArray>) {
        if (!list_stream_detail::announced_bytes_present(in, std::is_same_v<T, QString>)) {
            in.setStatus(QDataStream::ReadPastEnd);
            return;
        }
    }
    in >> element;
}

// Qt's list format (32-bit count, then the elements) without reserving room
// for a count that the stream may not hold: the elements are read one by one
// while the stream has them, and a text or byte array only once the stream
// holds all of its bytes. On a stream error the list is left empty. A list
// that never holds more than max_count elements: a larger count marks the
// stream corrupt before anything is read.
template <typename T>
void read_list(QDataStream& in, QList<T>& list, quint32 max_count)
{
    list.clear();
    quint32 count = 0;
    in >> count;
    if (count > max_count && in.status() == QDataStream::Ok)
        in.setStatus(QDataStream::ReadCorruptData);
    for (quint32 k = 0; k < count && in.status() == QDataStream::Ok; ++k) {
        T element;
        read_element(in, element);
        if (in.status() == QDataStream::Ok) {
            list.append(element);
        }
    }
    if (in.status() != QDataStream::Ok) {
        list.clear();
    }
}

// The same without a limit of its own.
template <typename T>
void read_list(QDataStream& in, QList<T>& list)
{
    read_list(in, list, ~quint32{0});
}

template <typename T>
void write_list(QDataStream& out, const QList<T>& list)
{
    out << quint32(list.size());
    for (const T& element : list) {
        out << element;
    }
}

} // namespace vel

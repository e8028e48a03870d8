#pragma once

#include <QDataStream>
#include <QList>
#include <QtGlobal>

// Helpers shared by the versioned readers of the workspace settings records.
namespace record_stream {

// A version this reader does not take: marks the stream corrupt and throws
// std::runtime_error, so the workspace file is refused instead of being read
// on from the wrong place.
[[noreturn]] void refuse_version(QDataStream& in, const char* record, qint8 version);
[[noreturn]] void refuse(QDataStream& in, const QString& reason);

bool ok(const QDataStream& in);

// Qt's list format (32-bit count, then the elements) without reserving room
// for a count that the stream may not hold. On a stream error the list is
// left empty.
template <typename T>
void read_list(QDataStream& in, QList<T>& list)
{
    list.clear();
    quint32 count = 0;
    in >> count;
    for (quint32 k = 0; k < count && ok(in); ++k) {
        T element;
        in >> element;
        if (ok(in)) {
            list.append(element);
        }
    }
    if (!ok(in)) {
        list.clear();
    }
}

template <typename T>
void write_list(QDataStream& out, const QList<T>& list)
{
    out << quint32(list.size());
    for (const T& element : list) {
        out << element;
    }
}

} // namespace record_stream

#pragma once

#include <QDataStream>
#include <QList>

namespace vel {

// Qt's list format (32-bit count, then the elements) without reserving room
// for a count that the stream may not hold: the elements are read one by one
// while the stream has them. On a stream error the list is left empty.
template <typename T>
void read_list(QDataStream& in, QList<T>& list)
{
    list.clear();
    quint32 count = 0;
    in >> count;
    for (quint32 k = 0; k < count && in.status() == QDataStream::Ok; ++k) {
        T element;
        in >> element;
        if (in.status() == QDataStream::Ok) {
            list.append(element);
        }
    }
    if (in.status() != QDataStream::Ok) {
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

} // namespace vel

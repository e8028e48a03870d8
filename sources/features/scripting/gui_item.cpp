/*
 * Stores configuration items in a QDataStream and reads them back, each item headed by its own
 * version number and each list by a 64-bit count. Fields carry no tags, so the reader must take
 * them in the order and widths the writer used. Errors travel through the stream status: the list
 * readers check it after every element, drop the one that failed and keep those read before it.
 */
#include "features/scripting/gui_item.h"

#include "vel_cpp/utils/list_stream.h"

#include <QDataStream>

namespace script {

namespace {

// Raising this also means extending the version check in the item reader, which accepts only 0 and
// 1.
constexpr std::int32_t item_version = 1;

void write_strings(QDataStream& stream, const QStringList& strings)
{
    stream << static_cast<qint64>(strings.size());
    for (const QString& s : strings)
        stream << s;
}

void read_strings(QDataStream& stream, QStringList& strings)
{
    strings.clear();
    qint64 count = 0;
    stream >> count;
    if (count < 0) {
        stream.setStatus(QDataStream::ReadCorruptData);
        return;
    }
    // Counts come from files: never trust them for an allocation.
    for (qint64 i = 0; i < count && stream.status() == QDataStream::Ok; ++i) {
        QString s;
        vel::read_element(stream, s);
        if (stream.status() == QDataStream::Ok)
            strings.append(s);
    }
}

} // namespace

QDataStream& operator<<(QDataStream& stream, const gui_item& item)
{
    stream << item_version << item.caption << item.id << item.parent_id << static_cast<qint8>(item.kind);
    write_strings(stream, item.entries);
    stream << item.value << item.unit << item.mantissa << item.new_channel_name << item.extension
           << static_cast<qint32>(item.page);
    return stream;
}

QDataStream& operator>>(QDataStream& stream, gui_item& item)
{
    qint32 version = 0;
    stream >> version;
    // An unknown layout has no known length, so reading stops with the item untouched.
    if (version != 0 && version != 1) {
        stream.setStatus(QDataStream::ReadCorruptData);
        return stream;
    }
    // Texts are read only once their bytes are there: a few bytes announcing
    // a long text would otherwise cost a large allocation each.
    qint8 kind = 0;
    for (QString* text : {&item.caption, &item.id, &item.parent_id})
        vel::read_element(stream, *text);
    stream >> kind;
    // The byte travels signed; the cast restores values above 127, for example -56 back to 200.
    item.kind = static_cast<std::uint8_t>(kind);
    read_strings(stream, item.entries);
    for (QString* text : {&item.value, &item.unit, &item.mantissa, &item.new_channel_name, &item.extension})
        vel::read_element(stream, *text);
    // Version 0 items end before the page; reading one there would eat the first bytes of the next
    // item.
    if (version == 1) {
        qint32 page = -1;
        stream >> page;
        item.page = page;
    } else {
        item.page = -1;
    }
    return stream;
}

QDataStream& operator<<(QDataStream& stream, const std::vector<gui_item>& items)
{
    stream << static_cast<qint64>(items.size());
    for (const gui_item& item : items)
        stream << item;
    return stream;
}

QDataStream& operator>>(QDataStream& stream, std::vector<gui_item>& items)
{
    items.clear();
    qint64 count = 0;
    stream >> count;
    if (count < 0) {
        stream.setStatus(QDataStream::ReadCorruptData);
        return stream;
    }
    // A count of a million in a short file ends at the first item that fails, with nothing
    // reserved for the rest.
    for (qint64 i = 0; i < count && stream.status() == QDataStream::Ok; ++i) {
        gui_item item;
        item.page = -1;
        stream >> item;
        if (stream.status() == QDataStream::Ok)
            items.push_back(item);
    }
    return stream;
}

} // namespace script

/*
 * Saves and loads the settings of three views, each record being a one-byte version followed by
 * its fields in a fixed order. The writers use the newest version, and the readers also take the
 * older ones. Each reader resets its memory-only fields before anything can fail, then returns
 * early if the version cannot be read and throws if it is unknown.
 */
#include "global/workspace_settings/view_sets.h"

#include "global/workspace_settings/record_stream.h"

#include <QDebug>

QDataStream& operator<<(QDataStream& out, const RawViewSet& set)
{
    return out << qint8(0) << set.text;
}

QDataStream& operator>>(QDataStream& in, RawViewSet& set)
{
    set.flag = false;
    set.scroll = 0;
    qint8 version = 0;
    in >> version;
    if (!record_stream::ok(in)) {
        return in;
    }
    if (version != 0) {
        record_stream::refuse_version(in, "RawViewSet", version);
    }
    return in >> set.text;
}

QDataStream& operator<<(QDataStream& out, const PacketViewSet& set)
{
    out << qint8(2) << set.text << set.first_value << set.second_value;
    record_stream::write_list(out, set.expanded_rows);
    return out;
}

QDataStream& operator>>(QDataStream& in, PacketViewSet& set)
{
    set.flag = false;
    set.scroll = 0;
    qint8 version = 0;
    in >> version;
    if (!record_stream::ok(in)) {
        return in;
    }
    switch (version) {
    case 0: {
        // Three texts, of which the last one is the filter.
        QString dropped_1;
        QString dropped_2;
        // The two numbers and the expanded rows are not part of version 0, so set keeps whatever
        // it held for them.
        return in >> dropped_1 >> dropped_2 >> set.text;
    }
    case 1:
        // Version 1 has no expanded rows; those in set stay as they were.
        return in >> set.text >> set.first_value >> set.second_value;
    case 2:
        in >> set.text >> set.first_value >> set.second_value;
        record_stream::read_list(in, set.expanded_rows);
        return in;
    default:
        // This call does not return, which is why no return statement follows the switch.
        record_stream::refuse_version(in, "PacketViewSet", version);
    }
}

QDataStream& operator<<(QDataStream& out, const HexViewSet& set)
{
    return out << qint8(1) << set.bytes_per_line << set.bytes_skipped << set.hex_search_text
               << set.ascii_search_text << set.show_flag;
}

QDataStream& operator>>(QDataStream& in, HexViewSet& set)
{
    set.flag = false;
    set.v_scroll = 0;
    set.h_scroll = 0;
    qint8 version = 0;
    in >> version;
    if (!record_stream::ok(in)) {
        return in;
    }
    if (version != 0 && version != 1) {
        qDebug("probleme HexViewSet");
        record_stream::refuse_version(in, "HexViewSet", version);
    }
    in >> set.bytes_per_line >> set.bytes_skipped >> set.hex_search_text >> set.ascii_search_text;
    // A file can hold any qint8 here, so it is brought into range at once: 0 becomes 2 and 100
    // becomes 32.
    set.bytes_per_line = HexViewSet::bounded_bytes_per_line(set.bytes_per_line);
    if (version == 1) {
        in >> set.show_flag;
    } else {
        // Version 0 ends before this field, so it gets the same value as a new HexViewSet.
        set.show_flag = true;
    }
    return in;
}

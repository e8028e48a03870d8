/*
 * Stores the window layout and its entries as versioned records. The layout reader takes the two
 * page bytes first, then the fields its version has, and leaves the others as the caller passed
 * them. Entries go through the LayoutEntry operators, with a version byte of their own.
 */
#include "global/workspace_settings/workspace_layout_set.h"

#include "global/workspace_settings/record_stream.h"

#include <QByteArray>

QDataStream& operator<<(QDataStream& out, const LayoutEntry& entry)
{
    return out << qint8(0) << entry.id << entry.start_sample << entry.end_sample << entry.fade;
}

QDataStream& operator>>(QDataStream& in, LayoutEntry& entry)
{
    qint8 version = 0;
    in >> version;
    if (!record_stream::ok(in)) {
        return in;
    }
    if (version != 0) {
        record_stream::refuse_version(in, "LayoutEntry", version);
    }
    return in >> entry.id >> entry.start_sample >> entry.end_sample >> entry.fade;
}

QDataStream& operator<<(QDataStream& out, const WorkspaceLayoutSet& set)
{
    out << qint8(3) << qint8(set.dock_page) << qint8(set.splitter_page) << set.data_view_size_1
        << set.data_view_size_2 << set.log_visible << set.log_share << set.packet_title_only;
    record_stream::write_list(out, set.entries);
    return out;
}

QDataStream& operator>>(QDataStream& in, WorkspaceLayoutSet& set)
{
    qint8 version = 0;
    in >> version;
    if (!record_stream::ok(in)) {
        return in;
    }
    if (version < 0 || version > 3) {
        record_stream::refuse_version(in, "WorkspaceLayoutSet", version);
    }
    qint8 dock_page = 0;
    qint8 splitter_page = 0;
    in >> dock_page >> splitter_page;
    // Any nonzero byte counts as tools: 1 and 5 both give tools, 0 gives hidden.
    set.dock_page = dock_page != 0 ? ws_dock_page_t::tools : ws_dock_page_t::hidden;
    set.splitter_page = static_cast<ws_splitter_page_t>(splitter_page);
    // Version 0 has two byte arrays after the pages. They are read and dropped so that the stream
    // stands behind the record for whatever follows it.
    if (version == 0) {
        QByteArray dropped_1;
        QByteArray dropped_2;
        in >> dropped_1 >> dropped_2;
        return in;
    }
    in >> set.data_view_size_1 >> set.data_view_size_2 >> set.log_visible >> set.log_share;
    if (version >= 2) {
        in >> set.packet_title_only;
    }
    // A version 2 stream ends before the list, and set.entries then keeps its old content.
    if (version >= 3) {
        record_stream::read_list(in, set.entries);
    }
    return in;
}

/*
 * Holds the layout data of a workspace and declares the stream operators that save and load it.
 * The member initialisers are the defaults, and setDefaults() assigns a fresh object to get back
 * to them.
 */
#pragma once

#include <QDataStream>
#include <QList>
#include <QtGlobal>

// The numbers are written to workspace files as one signed byte, so existing values must stay and
// new ones must fit in -128 to 127.
enum class ws_dock_page_t : qint32 {
    hidden = 0,
    tools = 1,
};

enum class ws_splitter_page_t : qint32 {
    none = 0,
    packet = 1,
    hex = 2,
    raw = 3,
    fourth = 4,
};

// One highlighted decoded item of the layout.
struct LayoutEntry
{
    void setDefaults() { *this = LayoutEntry(); }

    qint64 id = -1;
    qint64 start_sample = 0;
    qint64 end_sample = 0;
    qint8 fade = 0;
};
using light_packet_t = LayoutEntry;

// The layout of a workspace's window parts.
struct WorkspaceLayoutSet
{
    void setDefaults() { *this = WorkspaceLayoutSet(); }

    bool packet_title_only = false;
    ws_dock_page_t dock_page = ws_dock_page_t::tools;
    ws_splitter_page_t splitter_page = ws_splitter_page_t::none;
    float data_view_size_1 = 0;
    float data_view_size_2 = 0;
    bool log_visible = false;
    float log_share = 0;
    QList<LayoutEntry> entries;
};

// Entries have their own version byte, and 0 is the one value their reader accepts.
QDataStream& operator<<(QDataStream& out, const LayoutEntry& entry);
QDataStream& operator>>(QDataStream& in, LayoutEntry& entry);
// Takes versions 0 to 3; another version throws std::runtime_error.
QDataStream& operator<<(QDataStream& out, const WorkspaceLayoutSet& set);
QDataStream& operator>>(QDataStream& in, WorkspaceLayoutSet& set);

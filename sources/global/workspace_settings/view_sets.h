#pragma once

#include <QDataStream>
#include <QList>
#include <QString>
#include <QtGlobal>

// Per-workspace settings of the decoded-data views. Each flag and each
// scroll value lives in memory only; a reader clears them.

struct RawViewSet
{
    void setDefaults() { *this = RawViewSet(); }

    bool flag = false;
    int scroll = 0;
    QString text;
};

struct PacketViewSet
{
    void setDefaults() { *this = PacketViewSet(); }

    bool flag = false;
    int scroll = 0;
    QString text;
    qint64 first_value = 0;
    qint64 second_value = 0xFFFFFFFFFFFF;
    QList<qint64> expanded_rows;
};

struct HexViewSet
{
    // What the hex page offers; a file's value is kept within it.
    static constexpr qint8 min_bytes_per_line = 2;
    static constexpr qint8 max_bytes_per_line = 32;
    static qint8 bounded_bytes_per_line(qint8 n)
    {
        return n < min_bytes_per_line ? min_bytes_per_line : n > max_bytes_per_line ? max_bytes_per_line : n;
    }

    void setDefaults() { *this = HexViewSet(); }

    bool flag = false;
    int v_scroll = 0;
    int h_scroll = 0;
    QString hex_search_text;
    QString ascii_search_text;
    qint8 bytes_per_line = 16;
    qint8 bytes_skipped = 0;
    bool show_flag = true;
};

// Readers take the versions they know; another version throws std::runtime_error.
QDataStream& operator<<(QDataStream& out, const RawViewSet& set);
QDataStream& operator>>(QDataStream& in, RawViewSet& set);
QDataStream& operator<<(QDataStream& out, const PacketViewSet& set);
QDataStream& operator>>(QDataStream& in, PacketViewSet& set);
QDataStream& operator<<(QDataStream& out, const HexViewSet& set);
QDataStream& operator>>(QDataStream& in, HexViewSet& set);

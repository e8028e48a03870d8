#pragma once

#include <QMetaType>

class QDataStream;
class QDebug;

// A (row, column) position in the script-console log, ordered by row, then
// by column: the position type of the log view's selection.
struct CursorPos
{
    int row = 0;
    int column = 0;

    CursorPos() = default;
    CursorPos(int r, int c) : row(r), column(c) {}

    void reset() { row = column = 0; }
    void set(int r, int c)
    {
        row = r;
        column = c;
    }
    // A position the mouse found left of or above the text.
    bool is_invalid() const { return row < 0 || column < 0; }

    friend bool operator==(const CursorPos& a, const CursorPos& b)
    {
        return a.row == b.row && a.column == b.column;
    }
    friend bool operator!=(const CursorPos& a, const CursorPos& b) { return !(a == b); }
    friend bool operator<(const CursorPos& a, const CursorPos& b)
    {
        return a.row < b.row || (a.row == b.row && a.column < b.column);
    }
    friend bool operator>(const CursorPos& a, const CursorPos& b) { return b < a; }
    friend bool operator<=(const CursorPos& a, const CursorPos& b) { return !(b < a); }
    friend bool operator>=(const CursorPos& a, const CursorPos& b) { return !(a < b); }
};

// Stream form: a qint8 0 (the version), then row and column as qint32. A
// reader meeting another first byte gives (0, 0) and reads nothing more.
QDataStream& operator<<(QDataStream& stream, const CursorPos& pos);
QDataStream& operator>>(QDataStream& stream, CursorPos& pos);
// "CursorPos(row, column)".
QDebug operator<<(QDebug debug, const CursorPos& pos);

Q_DECLARE_METATYPE(CursorPos)

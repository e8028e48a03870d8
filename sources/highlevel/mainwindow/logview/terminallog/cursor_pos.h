#pragma once

#include <QMetaType>

// A (row, column) position in the script-console log, ordered by row, then
// by column: the position type of the log view's selection.
struct CursorPos
{
    int row = 0;
    int column = 0;

    CursorPos() = default;
    CursorPos(int r, int c) : row(r), column(c) {}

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
};

Q_DECLARE_METATYPE(CursorPos)

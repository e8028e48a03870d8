/*
 * Writes and reads a selection position in a fixed nine-byte stream form, and prints it for debug
 * output.
 */
#include "highlevel/mainwindow/logview/terminallog/cursor_pos.h"

#include <QDataStream>
#include <QDebug>

QDataStream& operator<<(QDataStream& stream, const CursorPos& pos)
{
    stream << qint8(0) << qint32(pos.row) << qint32(pos.column);
    return stream;
}

QDataStream& operator>>(QDataStream& stream, CursorPos& pos)
{
    qint8 version = -1;
    stream >> version;
    // Clearing before the version test keeps an old value of pos from surviving when the first
    // byte is not 0.
    pos.reset();
    if (version != 0)
        return stream;
    qint32 row = 0;
    qint32 column = 0;
    stream >> row >> column;
    // A short stream leaves the position at (0, 0) rather than half read.
    if (stream.status() == QDataStream::Ok)
        pos.set(row, column);
    return stream;
}

QDebug operator<<(QDebug debug, const CursorPos& pos)
{
    QDebugStateSaver saver(debug);
    debug.nospace() << "CursorPos(" << pos.row << ", " << pos.column << ')';
    return debug;
}

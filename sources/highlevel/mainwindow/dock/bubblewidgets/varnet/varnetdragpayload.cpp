/*
 * Packs a drag of a step or an event into nine bytes and reads it back. Writer and reader set the
 * same stream version and use the same order and widths, 1 + 4 + 4 bytes, so neither may change
 * alone.
 */
#include "highlevel/mainwindow/dock/bubblewidgets/varnet/varnetdragpayload.h"

#include <QDataStream>
#include <QIODevice>

namespace {

// The payload's stream format; fixed so the bytes never change with Qt.
constexpr int payload_stream_version = 15;

} // namespace

const QString VarnetDragPayload::step_mime = QStringLiteral("Zelvaro/varnetstep");
const QString VarnetDragPayload::event_mime = QStringLiteral("Zelvaro/varnetevent");

QByteArray VarnetDragPayload::toBytes() const
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(payload_stream_version);
    out << static_cast<qint8>(kind) << static_cast<qint32>(step) << static_cast<qint32>(event);
    return bytes;
}

std::optional<VarnetDragPayload> VarnetDragPayload::fromBytes(const QByteArray& bytes)
{
    // Only the length is tested; the numbers are handed on as read.
    if (bytes.size() != byte_size) {
        return std::nullopt;
    }
    QDataStream in(bytes);
    in.setVersion(payload_stream_version);
    qint8 kind = 0;
    qint32 step = 0;
    qint32 event = 0;
    in >> kind >> step >> event;
    return VarnetDragPayload{kind, step, event};
}

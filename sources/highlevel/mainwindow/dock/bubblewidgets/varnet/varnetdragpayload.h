#pragma once

// What a drag of a whole step or of one channel's event inside the
// multi-step editor carries: nine bytes, kind (signed 8 bits), then step and
// event (signed 32 bits, big-endian).

#include <QByteArray>
#include <QString>

#include <optional>

struct VarnetDragPayload
{
    int kind = 0;
    int step = -1;
    // The event's channel; -1 when the payload names a whole step.
    int event = -1;

    static const QString step_mime;
    static const QString event_mime;

    static constexpr int byte_size = 9;

    QByteArray toBytes() const;
    // Empty unless the bytes are exactly the nine of a payload: a drag of
    // another program under the same type must not read as step 0.
    static std::optional<VarnetDragPayload> fromBytes(const QByteArray& bytes);
    // A step payload: kind 0, no event.
    static VarnetDragPayload forStep(int step) { return {0, step, -1}; }
};

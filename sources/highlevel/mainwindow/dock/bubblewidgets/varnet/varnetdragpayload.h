#pragma once

// What a drag of a whole step or of one channel's event inside the
// multi-step editor carries: nine bytes, kind (signed 8 bits), then step and
// event (signed 32 bits, big-endian).

#include <QByteArray>
#include <QString>

struct VarnetDragPayload
{
    int kind = 0;
    int step = -1;
    // The event's channel; -1 when the payload names a whole step.
    int event = -1;

    static const QString step_mime;
    static const QString event_mime;

    QByteArray toBytes() const;
    // Missing bytes read as zero.
    static VarnetDragPayload fromBytes(const QByteArray& bytes);
    // A step payload: kind 0, no event.
    static VarnetDragPayload forStep(int step) { return {0, step, -1}; }
};

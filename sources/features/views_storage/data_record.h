#pragma once

#include "features/scripting/core/dec_item.h"
#include "features/scripting/core/script_id.h"

#include <QColor>
#include <QExplicitlySharedDataPointer>
#include <QList>
#include <QSharedData>
#include <QString>
#include <QStringList>

// What kind of decoded result a record holds.
enum class DataKind : quint8 { Hex = 1, Raw = 2, Packet = 3, Decoder = 4 };

// The fields of a packet or a whole decoder item that the common fields do
// not hold. Shared between the copies of one record, never changed once made.
struct DataRecordExtra : QSharedData
{
    // Packets: the content cell, both colours, and the root's index (-1 for
    // a root packet).
    QString content;
    QColor titleColor;
    QColor contentColor;
    qint64 parentIndex = -1;
    // Decoder items.
    QStringList contentTexts;
    QList<qint64> samplePoints;
    QList<script::dec_item::sample_point> samplePointTypes;
};

// One decoded result by value, as the storages hand it to their listeners
// and as the models read them back: a few plain fields, and texts that
// share their characters with every other copy of the same text. The item
// objects (BaseDataItem and its subclasses) are built from it only where a
// caller asks for one.
struct DataRecord
{
    qint64 index = -1;
    script::id sourceId = 0;
    qint64 startSample = 0;
    qint64 endSample = 0;
    qint32 channel = 0;
    // Hex: the byte; decoder items: the emphasis.
    quint8 value = 0;
    DataKind kind = DataKind::Hex;
    // Raw: the content; packets: the title; decoder items: the text.
    QString text;
    // Packets and decoder items only; null otherwise.
    QExplicitlySharedDataPointer<const DataRecordExtra> extra;

    qint64 parentIndex() const { return extra ? extra->parentIndex : -1; }

    // A record of this kind at its place: source, channel and sample span.
    static DataRecord of(DataKind kind, qint64 index, script::id source, int channel, qint64 start, qint64 end)
    {
        DataRecord record;
        record.index = index;
        record.sourceId = source;
        record.startSample = start;
        record.endSample = end;
        record.channel = channel;
        record.kind = kind;
        return record;
    }
};

// Storages hand these out by the million (listeners, snapshots): keep it small.
static_assert(sizeof(DataRecord) <= 56, "a record stays within 56 bytes");

// The place and span of one held record: what a list model sorts its rows
// by and removes them by, read without building the whole record.
struct RecordSpan
{
    script::id sourceId = 0;
    qint64 startSample = 0;
    qint64 endSample = 0;
    // False when the storage holds no record with that index.
    bool found = false;
};

// Its texts and extra fields are implicitly shared pointers: a list of records
// grows by moving them, not copying each.
Q_DECLARE_TYPEINFO(DataRecord, Q_MOVABLE_TYPE);
Q_DECLARE_METATYPE(DataRecord)

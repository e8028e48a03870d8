#pragma once

#include "features/views_storage/data_record.h"

#include <QColor>
#include <QHash>
#include <QString>
#include <QVector>

#include <memory>
#include <vector>

// Keeps decoded records in append (index) order as small fixed-size entries
// in chunks: per entry only the samples, the channel, the byte and slots
// into the chunk's tables of sources, texts and colours. A million decoded
// bytes then take a few dozen megabytes instead of one heap object each, and
// equal texts (the decoders hand out shared copies) are held once per chunk.
// Not thread-safe: the owning storage serialises every call.
class RecordChunks
{
public:
    RecordChunks();
    ~RecordChunks();
    RecordChunks(const RecordChunks&) = delete;
    RecordChunks& operator=(const RecordChunks&) = delete;

    // The record's index must be greater than every index held.
    void append(const DataRecord& record);
    int count() const { return m_count; }
    bool isEmpty() const { return m_count == 0; }

    // Drops everything and frees the memory.
    void clear();
    // Drops the records of that source, keeping the order of the others.
    void removeSource(script::id sourceId);

    QVector<DataRecord> records() const;
    // The record with that index; false when none is held.
    bool find(qint64 index, DataRecord& record) const;
    // The records from the one with that index on (or from the first greater
    // index), in order, while visit returns true.
    template <typename Visit>
    void visitFrom(qint64 index, Visit visit) const;

    // Bytes held, for measurements.
    qint64 memoryBytes() const;

private:
    // Decoded items are short and channels few: the width and the channel
    // take 32 and 16 bits here, and the rare value that does not fit is kept
    // in the chunk's side tables, marked by wideWidth or wideChannel.
    struct Entry
    {
        qint64 startSample;
        quint32 width; // end minus start
        quint32 indexOffset; // from the chunk's base index
        quint16 text; // slot in texts; unused for hex bytes
        qint16 channel;
        quint8 source; // slot in sources
        DataKind kind;
        quint8 value; // hex byte, decoder emphasis
        quint8 spare;
    };
    static_assert(sizeof(Entry) == 24, "an entry stays at 24 bytes");
    static constexpr quint32 wideWidth = 0xFFFFFFFFU;
    static constexpr qint16 wideChannel = -32768;
    struct PacketEntry
    {
        qint64 parentIndex;
        quint16 content; // slot in texts
        quint16 titleColor; // slots in colors
        quint16 contentColor;
        quint16 spare;
    };
    struct Chunk
    {
        qint64 baseIndex = 0;
        bool sealed = false;
        std::vector<Entry> entries;
        std::vector<PacketEntry> packets; // one per entry in a packet storage, else empty
        std::vector<QExplicitlySharedDataPointer<const DataRecordExtra>> extras; // decoder items only
        QVector<script::id> sources;
        QVector<QString> texts;
        QVector<QColor> colors;
        // While the chunk fills: the slot of each text met, by its characters'
        // address (the decoders hand out shared copies of repeated texts).
        QHash<const void*, quint16> textSlots;
        // Entry position to the end sample or channel that did not fit.
        QHash<quint32, qint64> wideEnds;
        QHash<quint32, qint32> wideChannels;

        bool canTake(qint64 index) const;
        void add(const DataRecord& record);
        void seal();
        DataRecord recordAt(std::size_t position) const;
        qint64 indexAt(std::size_t position) const { return baseIndex + entries[position].indexOffset; }
        std::size_t lowerBound(qint64 index) const;

    private:
        quint16 textSlot(const QString& text);
        quint16 colorSlot(const QColor& color);
        quint8 sourceSlot(script::id sourceId);
    };

    std::size_t firstChunkFor(qint64 index) const;

    std::vector<std::unique_ptr<Chunk>> m_chunks;
    int m_count = 0;
};

template <typename Visit>
void RecordChunks::visitFrom(qint64 index, Visit visit) const
{
    for (std::size_t c = firstChunkFor(index); c < m_chunks.size(); ++c) {
        const Chunk& chunk = *m_chunks[c];
        for (std::size_t i = chunk.lowerBound(index); i < chunk.entries.size(); ++i) {
            if (!visit(chunk.recordAt(i))) {
                return;
            }
        }
    }
}

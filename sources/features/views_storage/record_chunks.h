#pragma once

#include "features/views_storage/address_slots.h"
#include "features/views_storage/data_record.h"
#include "features/views_storage/packed_column.h"

#include <QColor>
#include <QHash>
#include <QPair>
#include <QString>
#include <QVector>

#include <memory>
#include <vector>

// Keeps decoded records in append (index) order as small entries in chunks:
// per entry only the samples, the byte and slots into the chunk's tables of
// places (source and channel), texts and colours, each in a few bytes. A
// million decoded bytes then take a few megabytes instead of one heap object
// each, and equal texts (the decoders hand out shared copies) are held once
// per chunk.
// Not thread-safe: the owning storage serialises every call.
class RecordChunks
{
    struct Chunk;

public:
    // Held records that follow each other in one chunk, read field by field:
    // a caller that needs a few fields of many records (a view's cells, a
    // search's bytes) decodes only those. Valid while the chunks are not
    // changed.
    class Run
    {
    public:
        int size() const { return m_count; }
        quint8 value(int k) const;
        qint32 channel(int k) const;
        void samples(int k, qint64& start, qint64& end) const;
        // The values of the whole run, as bytes, into out[0, size()).
        void copyValues(char* out) const;

    private:
        friend class RecordChunks;
        Run(const Chunk& chunk, std::size_t first, int count) : m_chunk(chunk), m_first(first), m_count(count)
        {}
        const Chunk& m_chunk;
        std::size_t m_first;
        int m_count;
    };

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
    // At most maxCount records from the one with that index on (or from the
    // first greater index), in order.
    QVector<DataRecord> records(qint64 fromIndex, int maxCount) const;
    // The record with that index; false when none is held.
    bool find(qint64 index, DataRecord& record) const;
    // The source and span of the record with that index; found is false
    // when none is held.
    RecordSpan findSpan(qint64 index) const;
    // The records from the one with that index on (or from the first greater
    // index), in order, while visit returns true.
    template <typename Visit>
    void visitFrom(qint64 index, Visit visit) const;
    // The records of the indexes held, in order, as runs: visit(i, run) with
    // run holding the records of indexes[i] up to indexes[i + run.size() - 1].
    // Indexes that follow each other in a chunk, as a model's rows mostly
    // do, come as one run found with one search.
    template <typename Visit>
    void visitIndexes(const qint64* indexes, int count, Visit visit) const;

    // Bytes held, for measurements.
    qint64 memoryBytes() const;

private:
    // Per entry only what differs from record to record, each field in a
    // column of its own as narrow as its values allow: the start as an
    // offset from the first start of its place (source and channel) in the
    // chunk, the width, the kind, and slots into the chunk's tables. Indexes
    // are not stored while they follow each other without a gap, as they do
    // while a storage fills. The rare span that does not fit is kept whole in
    // the chunk's side table.
    struct Place
    {
        script::id sourceId;
        qint64 baseSample;
        qint32 channel;
    };
    struct PacketEntry
    {
        quint32 parentDistance; // index minus parent index; 0: no parent
        quint16 content; // slot in texts
        quint16 titleColor; // slots in colors
        quint16 contentColor;
        quint16 spare;
    };
    static_assert(sizeof(PacketEntry) == 12, "a packet entry stays at 12 bytes");
    struct Chunk
    {
        qint64 baseIndex = 0;
        bool sealed = false;
        std::size_t count = 0;
        PackedColumn startOffsets; // from the place's base sample, as 32-bit two's complement
        PackedColumn widths;
        PackedColumn kinds; // kind - 1
        PackedColumn placeSlots; // slots in places
        PackedColumn values; // hex byte, decoder emphasis
        PackedColumn textSlots; // slots in texts; 0 for hex bytes
        // Offsets from baseIndex, one per entry; empty while the indexes
        // follow each other without a gap.
        std::vector<quint16> indexOffsets;
        std::vector<PacketEntry> packets; // one per entry in a packet storage, else empty
        std::vector<QExplicitlySharedDataPointer<const DataRecordExtra>> extras; // decoder items only
        std::vector<Place> places;
        QVector<QString> texts;
        QVector<QColor> colors;
        // While the chunk fills: the slot of each text met, by its characters'
        // address (the decoders hand out shared copies of repeated texts).
        AddressSlots knownTexts;
        // Entry position to the span or parent index that did not fit.
        QHash<quint32, QPair<qint64, qint64>> wideSpans;
        QHash<quint32, qint64> wideParents;

        bool canTake(qint64 index) const;
        void add(const DataRecord& record);
        void seal();
        DataRecord recordAt(std::size_t position) const;
        void samplesAt(std::size_t position, qint64& start, qint64& end) const;
        qint64 indexAt(std::size_t position) const
        {
            return baseIndex + (indexOffsets.empty() ? static_cast<qint64>(position) : indexOffsets[position]);
        }
        script::id sourceAt(std::size_t position) const { return places[placeSlots.at(position)].sourceId; }
        bool holdsSource(script::id sourceId) const;
        std::size_t lowerBound(qint64 index) const;

    private:
        quint16 textSlot(const QString& text);
        quint16 colorSlot(const QColor& color);
        quint8 placeSlot(const DataRecord& record);
    };

    std::size_t firstChunkFor(qint64 index) const;
    // The chunk and position of the record with that index; null when none
    // is held.
    const Chunk* locate(qint64 index, std::size_t& position) const;

    std::vector<std::unique_ptr<Chunk>> m_chunks;
    int m_count = 0;
};

template <typename Visit>
void RecordChunks::visitFrom(qint64 index, Visit visit) const
{
    for (std::size_t c = firstChunkFor(index); c < m_chunks.size(); ++c) {
        const Chunk& chunk = *m_chunks[c];
        for (std::size_t i = chunk.lowerBound(index); i < chunk.count; ++i) {
            if (!visit(chunk.recordAt(i))) {
                return;
            }
        }
    }
}

template <typename Visit>
void RecordChunks::visitIndexes(const qint64* indexes, int count, Visit visit) const
{
    int i = 0;
    while (i < count) {
        std::size_t position = 0;
        const Chunk* chunk = locate(indexes[i], position);
        if (!chunk) {
            ++i;
            continue;
        }
        const int most = static_cast<int>(
            std::min<std::size_t>(static_cast<std::size_t>(count - i), chunk->count - position));
        int run = 1;
        if (chunk->indexOffsets.empty()) {
            // Without gaps, record n of the chunk has index baseIndex + n.
            const qint64 start = indexes[i];
            while (run < most && indexes[i + run] == start + run) {
                ++run;
            }
        } else {
            while (run < most &&
                   chunk->indexAt(position + static_cast<std::size_t>(run)) == indexes[i + run]) {
                ++run;
            }
        }
        visit(i, Run(*chunk, position, run));
        i += run;
    }
}

inline quint8 RecordChunks::Run::value(int k) const
{
    return static_cast<quint8>(m_chunk.values.at(m_first + static_cast<std::size_t>(k)));
}

inline qint32 RecordChunks::Run::channel(int k) const
{
    return m_chunk.places[m_chunk.placeSlots.at(m_first + static_cast<std::size_t>(k))].channel;
}

inline void RecordChunks::Run::samples(int k, qint64& start, qint64& end) const
{
    m_chunk.samplesAt(m_first + static_cast<std::size_t>(k), start, end);
}

inline void RecordChunks::Run::copyValues(char* out) const
{
    m_chunk.values.lowBytes(m_first, static_cast<std::size_t>(m_count), out);
}

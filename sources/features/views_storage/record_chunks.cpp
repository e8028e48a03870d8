#include "features/views_storage/record_chunks.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace {

// Entries per chunk: big enough that the tables and the chunk's own cost
// vanish per entry, small enough that the last, growing chunk wastes little.
constexpr std::size_t chunkEntries = 8192;
// Colours are compared one by one; decoders use a handful.
constexpr int colorsCompared = 32;
// Spans and parents that do not fit an entry are few; a chunk that meets
// many of them closes, so the next one starts from fresh base samples.
constexpr int maxWideEntries = 256;
// Marks a parent index kept in the side table.
constexpr quint32 wideParent = 0xFFFFFFFFU;

} // namespace

RecordChunks::RecordChunks() = default;
RecordChunks::~RecordChunks() = default;

bool RecordChunks::Chunk::canTake(qint64 index) const
{
    if (sealed || count >= chunkEntries) {
        return false;
    }
    if (count == 0) {
        return true;
    }
    // Offsets are 16 bits wide; a later index that is further away opens a
    // new chunk, and so does a chunk whose side tables have grown.
    return index > indexAt(count - 1) && index - baseIndex <= std::numeric_limits<quint16>::max() &&
           wideSpans.size() + wideParents.size() < maxWideEntries;
}

quint16 RecordChunks::Chunk::textSlot(const QString& text)
{
    const void* key = text.constData();
    quint32 known = 0;
    if (knownTexts.find(key, known)) {
        return static_cast<quint16>(known);
    }
    const auto slot = static_cast<quint16>(texts.size());
    texts.append(text);
    knownTexts.insert(key, slot);
    return slot;
}

quint16 RecordChunks::Chunk::colorSlot(const QColor& color)
{
    const int first = std::max(0, colors.size() - colorsCompared);
    for (int i = colors.size() - 1; i >= first; --i) {
        if (colors.at(i) == color) {
            return static_cast<quint16>(i);
        }
    }
    colors.append(color);
    return static_cast<quint16>(colors.size() - 1);
}

quint8 RecordChunks::Chunk::placeSlot(const DataRecord& record)
{
    // Mostly one place per chunk, or a few taking turns: the last ones are
    // the likely match.
    for (std::size_t i = places.size(); i-- > 0;) {
        if (places[i].sourceId == record.sourceId && places[i].channel == record.channel) {
            return static_cast<quint8>(i);
        }
    }
    places.push_back(Place{record.sourceId, record.startSample, record.channel});
    return static_cast<quint8>(places.size() - 1);
}

bool RecordChunks::Chunk::holdsSource(script::id sourceId) const
{
    return std::any_of(places.begin(), places.end(), [sourceId](const Place& place) { return place.sourceId == sourceId; });
}

void RecordChunks::Chunk::add(const DataRecord& record)
{
    if (count == 0) {
        baseIndex = record.index;
        for (PackedColumn* column : {&startOffsets, &widths, &kinds, &placeSlots, &values, &textSlots}) {
            column->reserve(chunkEntries);
        }
    }
    const auto position = static_cast<quint32>(count);
    const qint64 offset = record.index - baseIndex;
    if (!indexOffsets.empty() || offset != static_cast<qint64>(position)) {
        // The first gap: from here on every entry keeps its offset.
        if (indexOffsets.empty()) {
            indexOffsets.reserve(chunkEntries);
            for (quint32 i = 0; i < position; ++i) {
                indexOffsets.push_back(static_cast<quint16>(i));
            }
        }
        indexOffsets.push_back(static_cast<quint16>(offset));
    }

    const quint8 place = placeSlot(record);
    // In unsigned arithmetic: any two samples give a defined difference.
    const quint64 startOffset =
        static_cast<quint64>(record.startSample) - static_cast<quint64>(places[place].baseSample);
    const quint64 width = static_cast<quint64>(record.endSample) - static_cast<quint64>(record.startSample);
    const bool startFits = static_cast<qint64>(startOffset) >= std::numeric_limits<qint32>::min() &&
                           static_cast<qint64>(startOffset) <= std::numeric_limits<qint32>::max();
    if (startFits && width <= std::numeric_limits<quint32>::max()) {
        startOffsets.push_back(static_cast<quint32>(startOffset));
        widths.push_back(static_cast<quint32>(width));
    } else {
        // Zeros keep the columns narrow; the side table has the span.
        startOffsets.push_back(0);
        widths.push_back(0);
        wideSpans.insert(position, qMakePair(record.startSample, record.endSample));
    }
    kinds.push_back(static_cast<quint32>(record.kind) - 1U);
    placeSlots.push_back(place);
    values.push_back(record.value);
    textSlots.push_back(record.kind == DataKind::Hex ? 0 : textSlot(record.text));
    ++count;

    if (record.kind == DataKind::Packet) {
        packets.resize(count - 1);
        PacketEntry packet{};
        const qint64 parentIndex = record.parentIndex();
        const quint64 distance = static_cast<quint64>(record.index) - static_cast<quint64>(parentIndex);
        if (parentIndex < 0) {
            packet.parentDistance = 0;
        } else if (parentIndex < record.index && distance <= std::numeric_limits<quint32>::max()) {
            packet.parentDistance = static_cast<quint32>(distance);
        } else {
            packet.parentDistance = wideParent;
            wideParents.insert(position, parentIndex);
        }
        packet.content = textSlot(record.extra ? record.extra->content : QString());
        packet.titleColor = colorSlot(record.extra ? record.extra->titleColor : QColor());
        packet.contentColor = colorSlot(record.extra ? record.extra->contentColor : QColor());
        packets.push_back(packet);
    } else if (record.kind == DataKind::Decoder) {
        extras.resize(count - 1);
        extras.push_back(record.extra);
    }
    // The tables are indexed by 8 and 16 bits: a chunk that could outgrow
    // them is closed before it does (a chunk has at most two texts per entry).
    if (places.size() >= std::numeric_limits<quint8>::max() ||
        colors.size() >= std::numeric_limits<quint16>::max() - 2) {
        seal();
    }
}

void RecordChunks::Chunk::seal()
{
    sealed = true;
    knownTexts.clear();
    for (PackedColumn* column : {&startOffsets, &widths, &kinds, &placeSlots, &values, &textSlots}) {
        column->shrink_to_fit();
    }
    indexOffsets.shrink_to_fit();
    packets.shrink_to_fit();
    extras.shrink_to_fit();
    places.shrink_to_fit();
    texts.squeeze();
}

DataRecord RecordChunks::Chunk::recordAt(std::size_t position) const
{
    const Place& place = places[placeSlots.at(position)];
    DataRecord record;
    record.index = indexAt(position);
    record.sourceId = place.sourceId;
    const auto key = static_cast<quint32>(position);
    samplesAt(position, record.startSample, record.endSample);
    record.channel = place.channel;
    record.value = static_cast<quint8>(values.at(position));
    record.kind = static_cast<DataKind>(kinds.at(position) + 1U);
    if (record.kind != DataKind::Hex) {
        record.text = texts.at(static_cast<int>(textSlots.at(position)));
    }
    if (record.kind == DataKind::Packet && position < packets.size()) {
        const PacketEntry& packet = packets[position];
        auto* extra = new DataRecordExtra;
        extra->content = texts.at(packet.content);
        extra->titleColor = colors.at(packet.titleColor);
        extra->contentColor = colors.at(packet.contentColor);
        if (packet.parentDistance == wideParent) {
            extra->parentIndex = wideParents.value(key);
        } else if (packet.parentDistance != 0) {
            extra->parentIndex = record.index - static_cast<qint64>(packet.parentDistance);
        }
        record.extra = QExplicitlySharedDataPointer<const DataRecordExtra>(extra);
    } else if (record.kind == DataKind::Decoder && position < extras.size()) {
        record.extra = extras[position];
    }
    return record;
}

void RecordChunks::Chunk::samplesAt(std::size_t position, qint64& start, qint64& end) const
{
    const auto wide = wideSpans.isEmpty() ? wideSpans.constEnd() : wideSpans.constFind(static_cast<quint32>(position));
    if (wide != wideSpans.constEnd()) {
        start = wide.value().first;
        end = wide.value().second;
        return;
    }
    // The offset was kept as a 32-bit two's complement number.
    const Place& place = places[placeSlots.at(position)];
    const auto offset = static_cast<qint32>(startOffsets.at(position));
    start = static_cast<qint64>(static_cast<quint64>(place.baseSample) + static_cast<quint64>(qint64{offset}));
    end = static_cast<qint64>(static_cast<quint64>(start) + widths.at(position));
}

std::size_t RecordChunks::Chunk::lowerBound(qint64 index) const
{
    if (index <= baseIndex) {
        return 0;
    }
    const qint64 offset = index - baseIndex;
    if (indexOffsets.empty()) {
        return static_cast<std::size_t>(std::min<qint64>(offset, static_cast<qint64>(count)));
    }
    if (offset > std::numeric_limits<quint16>::max()) {
        return count;
    }
    const auto found = std::lower_bound(indexOffsets.begin(), indexOffsets.end(), static_cast<quint16>(offset));
    return static_cast<std::size_t>(found - indexOffsets.begin());
}

std::size_t RecordChunks::firstChunkFor(qint64 index) const
{
    // The last chunk whose base is not above the index holds it, if any does.
    const auto after = std::upper_bound(
        m_chunks.begin(), m_chunks.end(), index,
        [](qint64 wanted, const std::unique_ptr<Chunk>& chunk) { return wanted < chunk->baseIndex; });
    return after == m_chunks.begin() ? 0 : static_cast<std::size_t>(after - m_chunks.begin() - 1);
}

void RecordChunks::append(const DataRecord& record)
{
    if (m_chunks.empty() || !m_chunks.back()->canTake(record.index)) {
        // Reserved whole: growing by doubling would leave a trail of freed
        // blocks behind every chunk of a long capture.
        auto chunk = std::make_unique<Chunk>();
        if (!m_chunks.empty()) {
            // The next chunk meets about as many texts: it takes over the
            // table of the last one, emptied, instead of growing its own.
            std::swap(chunk->knownTexts, m_chunks.back()->knownTexts);
            chunk->knownTexts.forget();
            m_chunks.back()->seal();
        }
        if (record.kind == DataKind::Packet) {
            chunk->packets.reserve(chunkEntries);
        }
        m_chunks.push_back(std::move(chunk));
    }
    m_chunks.back()->add(record);
    ++m_count;
}

void RecordChunks::clear()
{
    m_chunks.clear();
    m_chunks.shrink_to_fit();
    m_count = 0;
}

void RecordChunks::removeSource(script::id sourceId)
{
    std::vector<std::unique_ptr<Chunk>> kept;
    kept.reserve(m_chunks.size());
    int count = 0;
    for (std::unique_ptr<Chunk>& chunk : m_chunks) {
        if (!chunk->holdsSource(sourceId)) {
            count += static_cast<int>(chunk->count);
            kept.push_back(std::move(chunk));
            continue;
        }
        // Built anew from the records that stay, so the tables drop the
        // texts and colours only the removed records used.
        auto rebuilt = std::make_unique<Chunk>();
        for (std::size_t i = 0; i < chunk->count; ++i) {
            if (chunk->sourceAt(i) != sourceId) {
                rebuilt->add(chunk->recordAt(i));
            }
        }
        if (rebuilt->count != 0) {
            count += static_cast<int>(rebuilt->count);
            rebuilt->seal();
            kept.push_back(std::move(rebuilt));
        }
    }
    m_chunks.swap(kept);
    m_count = count;
}

QVector<DataRecord> RecordChunks::records() const
{
    QVector<DataRecord> all;
    all.reserve(m_count);
    for (const std::unique_ptr<Chunk>& chunk : m_chunks) {
        for (std::size_t i = 0; i < chunk->count; ++i) {
            all.append(chunk->recordAt(i));
        }
    }
    return all;
}

QVector<DataRecord> RecordChunks::records(qint64 fromIndex, int maxCount) const
{
    QVector<DataRecord> some;
    if (maxCount <= 0) {
        return some;
    }
    some.reserve(std::min(maxCount, m_count));
    visitFrom(fromIndex, [&](const DataRecord& record) {
        some.append(record);
        return some.size() < maxCount;
    });
    return some;
}

const RecordChunks::Chunk* RecordChunks::locate(qint64 index, std::size_t& position) const
{
    if (m_chunks.empty()) {
        return nullptr;
    }
    const Chunk& chunk = *m_chunks[firstChunkFor(index)];
    position = chunk.lowerBound(index);
    if (position >= chunk.count || chunk.indexAt(position) != index) {
        return nullptr;
    }
    return &chunk;
}

bool RecordChunks::find(qint64 index, DataRecord& record) const
{
    std::size_t position = 0;
    const Chunk* chunk = locate(index, position);
    if (!chunk) {
        return false;
    }
    record = chunk->recordAt(position);
    return true;
}

RecordSpan RecordChunks::findSpan(qint64 index) const
{
    RecordSpan span;
    std::size_t position = 0;
    const Chunk* chunk = locate(index, position);
    if (chunk) {
        span.sourceId = chunk->sourceAt(position);
        chunk->samplesAt(position, span.startSample, span.endSample);
        span.found = true;
    }
    return span;
}

qint64 RecordChunks::memoryBytes() const
{
    qint64 bytes = static_cast<qint64>(m_chunks.capacity() * sizeof(void*));
    for (const std::unique_ptr<Chunk>& chunk : m_chunks) {
        bytes += static_cast<qint64>(sizeof(Chunk) + chunk->startOffsets.memoryBytes() +
                                     chunk->widths.memoryBytes() + chunk->kinds.memoryBytes() +
                                     chunk->placeSlots.memoryBytes() + chunk->values.memoryBytes() +
                                     chunk->textSlots.memoryBytes() +
                                     chunk->indexOffsets.capacity() * sizeof(quint16) +
                                     chunk->packets.capacity() * sizeof(PacketEntry) +
                                     chunk->extras.capacity() * sizeof(void*) +
                                     chunk->places.capacity() * sizeof(Place));
        bytes += (chunk->wideSpans.size() + chunk->wideParents.size()) * 40LL;
        bytes +=
                 chunk->texts.capacity() * static_cast<qint64>(sizeof(QString)) +
                 chunk->colors.capacity() * static_cast<qint64>(sizeof(QColor));
    }
    return bytes;
}

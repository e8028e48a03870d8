#include "features/views_storage/record_chunks.h"

#include <algorithm>
#include <limits>

namespace {

// Entries per chunk: big enough that the tables and the chunk's own cost
// vanish per entry, small enough that the last, growing chunk wastes little.
constexpr std::size_t chunkEntries = 8192;
// Colours are compared one by one; decoders use a handful.
constexpr int colorsCompared = 32;

} // namespace

RecordChunks::RecordChunks() = default;
RecordChunks::~RecordChunks() = default;

bool RecordChunks::Chunk::canTake(qint64 index) const
{
    if (sealed || entries.size() >= chunkEntries) {
        return false;
    }
    return entries.empty() ||
           index - baseIndex <= static_cast<qint64>(std::numeric_limits<quint32>::max());
}

quint16 RecordChunks::Chunk::textSlot(const QString& text)
{
    const void* key = text.constData();
    const auto found = textSlots.constFind(key);
    if (found != textSlots.constEnd()) {
        return found.value();
    }
    const auto slot = static_cast<quint16>(texts.size());
    texts.append(text);
    textSlots.insert(key, slot);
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

quint8 RecordChunks::Chunk::sourceSlot(script::id sourceId)
{
    // Mostly one source per chunk; the last one is the likely match.
    for (int i = sources.size() - 1; i >= 0; --i) {
        if (sources.at(i) == sourceId) {
            return static_cast<quint8>(i);
        }
    }
    sources.append(sourceId);
    return static_cast<quint8>(sources.size() - 1);
}

void RecordChunks::Chunk::add(const DataRecord& record)
{
    if (entries.empty()) {
        baseIndex = record.index;
    }
    const auto position = static_cast<quint32>(entries.size());
    Entry entry{};
    entry.startSample = record.startSample;
    // In unsigned arithmetic: any two samples give a defined difference.
    const quint64 width = static_cast<quint64>(record.endSample) - static_cast<quint64>(record.startSample);
    if (width < wideWidth) {
        entry.width = static_cast<quint32>(width);
    } else {
        entry.width = wideWidth;
        wideEnds.insert(position, record.endSample);
    }
    entry.indexOffset = static_cast<quint32>(record.index - baseIndex);
    if (record.channel > wideChannel && record.channel <= std::numeric_limits<qint16>::max()) {
        entry.channel = static_cast<qint16>(record.channel);
    } else {
        entry.channel = wideChannel;
        wideChannels.insert(position, record.channel);
    }
    entry.text = record.kind == DataKind::Hex ? 0 : textSlot(record.text);
    entry.source = sourceSlot(record.sourceId);
    entry.kind = record.kind;
    entry.value = record.value;
    entries.push_back(entry);

    if (record.kind == DataKind::Packet) {
        packets.resize(entries.size() - 1);
        PacketEntry packet{};
        packet.parentIndex = record.parentIndex();
        packet.content = textSlot(record.extra ? record.extra->content : QString());
        packet.titleColor = colorSlot(record.extra ? record.extra->titleColor : QColor());
        packet.contentColor = colorSlot(record.extra ? record.extra->contentColor : QColor());
        packets.push_back(packet);
    } else if (record.kind == DataKind::Decoder) {
        extras.resize(entries.size() - 1);
        extras.push_back(record.extra);
    }
    // The tables are indexed by 8 and 16 bits: a chunk that could outgrow
    // them is closed before it does (a chunk has at most two texts per entry).
    if (sources.size() >= std::numeric_limits<quint8>::max() ||
        colors.size() >= std::numeric_limits<quint16>::max() - 2) {
        seal();
    }
}

void RecordChunks::Chunk::seal()
{
    sealed = true;
    textSlots = QHash<const void*, quint16>();
    entries.shrink_to_fit();
    packets.shrink_to_fit();
    extras.shrink_to_fit();
    texts.squeeze();
}

DataRecord RecordChunks::Chunk::recordAt(std::size_t position) const
{
    const Entry& entry = entries[position];
    DataRecord record;
    record.index = baseIndex + entry.indexOffset;
    record.sourceId = sources.at(entry.source);
    const auto key = static_cast<quint32>(position);
    record.startSample = entry.startSample;
    record.endSample = entry.width == wideWidth
                           ? wideEnds.value(key)
                           : static_cast<qint64>(static_cast<quint64>(entry.startSample) + entry.width);
    record.channel = entry.channel == wideChannel ? wideChannels.value(key) : entry.channel;
    record.value = entry.value;
    record.kind = entry.kind;
    if (entry.kind != DataKind::Hex) {
        record.text = texts.at(entry.text);
    }
    if (entry.kind == DataKind::Packet && position < packets.size()) {
        const PacketEntry& packet = packets[position];
        auto* extra = new DataRecordExtra;
        extra->content = texts.at(packet.content);
        extra->titleColor = colors.at(packet.titleColor);
        extra->contentColor = colors.at(packet.contentColor);
        extra->parentIndex = packet.parentIndex;
        record.extra = QExplicitlySharedDataPointer<const DataRecordExtra>(extra);
    } else if (entry.kind == DataKind::Decoder && position < extras.size()) {
        record.extra = extras[position];
    }
    return record;
}

std::size_t RecordChunks::Chunk::lowerBound(qint64 index) const
{
    if (index <= baseIndex) {
        return 0;
    }
    const qint64 offset = index - baseIndex;
    const auto found = std::lower_bound(entries.begin(), entries.end(), offset,
                                        [](const Entry& entry, qint64 wanted) {
                                            return static_cast<qint64>(entry.indexOffset) < wanted;
                                        });
    return static_cast<std::size_t>(found - entries.begin());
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
        if (!m_chunks.empty()) {
            m_chunks.back()->seal();
        }
        // Reserved whole: growing by doubling would leave a trail of freed
        // blocks behind every chunk of a long capture.
        auto chunk = std::make_unique<Chunk>();
        chunk->entries.reserve(chunkEntries);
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
        if (!chunk->sources.contains(sourceId)) {
            count += static_cast<int>(chunk->entries.size());
            kept.push_back(std::move(chunk));
            continue;
        }
        // Built anew from the records that stay, so the tables drop the
        // texts and colours only the removed records used.
        auto rebuilt = std::make_unique<Chunk>();
        for (std::size_t i = 0; i < chunk->entries.size(); ++i) {
            if (chunk->sources.at(chunk->entries[i].source) != sourceId) {
                rebuilt->add(chunk->recordAt(i));
            }
        }
        if (!rebuilt->entries.empty()) {
            count += static_cast<int>(rebuilt->entries.size());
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
        for (std::size_t i = 0; i < chunk->entries.size(); ++i) {
            all.append(chunk->recordAt(i));
        }
    }
    return all;
}

bool RecordChunks::find(qint64 index, DataRecord& record) const
{
    if (m_chunks.empty()) {
        return false;
    }
    const Chunk& chunk = *m_chunks[firstChunkFor(index)];
    const std::size_t position = chunk.lowerBound(index);
    if (position >= chunk.entries.size() || chunk.indexAt(position) != index) {
        return false;
    }
    record = chunk.recordAt(position);
    return true;
}

qint64 RecordChunks::memoryBytes() const
{
    qint64 bytes = static_cast<qint64>(m_chunks.capacity() * sizeof(void*));
    for (const std::unique_ptr<Chunk>& chunk : m_chunks) {
        bytes += static_cast<qint64>(sizeof(Chunk) + chunk->entries.capacity() * sizeof(Entry) +
                                     chunk->packets.capacity() * sizeof(PacketEntry) +
                                     chunk->extras.capacity() * sizeof(void*));
        bytes += (chunk->wideEnds.size() + chunk->wideChannels.size()) * 32LL;
        bytes += chunk->sources.capacity() * static_cast<qint64>(sizeof(script::id)) +
                 chunk->texts.capacity() * static_cast<qint64>(sizeof(QString)) +
                 chunk->colors.capacity() * static_cast<qint64>(sizeof(QColor));
    }
    return bytes;
}

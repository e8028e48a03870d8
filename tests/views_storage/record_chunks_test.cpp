#include "features/views_storage/record_chunks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <vector>

namespace {

// A record of the kind that the index selects, with fields that differ from
// record to record, so a mix-up between entries or chunks shows.
DataRecord recordFor(qint64 index, script::id source)
{
    DataRecord record;
    record.index = index;
    record.sourceId = source;
    // Mostly short items on small channels, with the values that do not
    // fit an entry's narrow fields mixed in: wide, reversed and extreme
    // spans, channels beyond 16 bits.
    record.startSample = index * 10 - 5;
    record.endSample = index * 10 + (index % 3 == 0 ? 1LL << 40 : 4);
    if (index % 5 == 0) {
        record.endSample = record.startSample - 3;
    }
    if (index % 13 == 0) {
        record.startSample = std::numeric_limits<qint64>::min() + index;
        record.endSample = std::numeric_limits<qint64>::max() - index;
    }
    record.channel = static_cast<qint32>(index % 7) - 1;
    if (index % 11 == 0) {
        record.channel = index % 2 == 0 ? -32768 : 70000;
    }
    switch (index % 4) {
    case 0:
        record.kind = DataKind::Hex;
        record.value = static_cast<quint8>(index & 0xFF);
        break;
    case 1:
        record.kind = DataKind::Raw;
        record.text = QStringLiteral("raw %1").arg(index % 50);
        break;
    case 2: {
        record.kind = DataKind::Packet;
        record.text = QStringLiteral("title %1").arg(index);
        auto* extra = new DataRecordExtra;
        extra->content = index % 5 == 0 ? QString() : QStringLiteral("content %1").arg(index % 9);
        extra->titleColor = index % 6 == 0 ? QColor() : QColor::fromRgb(static_cast<QRgb>(index * 7919));
        extra->contentColor = QColor(Qt::transparent);
        extra->parentIndex = index % 8 == 2 ? -1 : index - 1;
        record.extra = QExplicitlySharedDataPointer<const DataRecordExtra>(extra);
        break;
    }
    default: {
        record.kind = DataKind::Decoder;
        record.value = static_cast<quint8>(index % 5);
        record.text = QStringLiteral("text");
        auto* extra = new DataRecordExtra;
        extra->contentTexts = QStringList{QStringLiteral("long %1").arg(index), QStringLiteral("s")};
        extra->samplePoints = {index, index + 1};
        extra->samplePointTypes = {script::dec_item::sample_point::dot};
        record.extra = QExplicitlySharedDataPointer<const DataRecordExtra>(extra);
        break;
    }
    }
    return record;
}

void expectSame(const DataRecord& actual, const DataRecord& expected)
{
    SCOPED_TRACE(expected.index);
    EXPECT_EQ(actual.index, expected.index);
    EXPECT_EQ(actual.sourceId, expected.sourceId);
    EXPECT_EQ(actual.startSample, expected.startSample);
    EXPECT_EQ(actual.endSample, expected.endSample);
    EXPECT_EQ(actual.channel, expected.channel);
    EXPECT_EQ(actual.kind, expected.kind);
    EXPECT_EQ(actual.value, expected.value);
    EXPECT_EQ(actual.text, expected.text);
    ASSERT_EQ(bool(actual.extra), bool(expected.extra));
    if (expected.extra) {
        EXPECT_EQ(actual.extra->content, expected.extra->content);
        EXPECT_EQ(actual.extra->titleColor, expected.extra->titleColor);
        EXPECT_EQ(actual.extra->contentColor, expected.extra->contentColor);
        EXPECT_EQ(actual.extra->parentIndex, expected.extra->parentIndex);
        EXPECT_EQ(actual.extra->contentTexts, expected.extra->contentTexts);
        EXPECT_EQ(actual.extra->samplePoints, expected.extra->samplePoints);
        EXPECT_EQ(actual.extra->samplePointTypes, expected.extra->samplePointTypes);
    }
}

} // namespace

// Records of every kind and of 300 interleaved sources, over several
// chunks, read back field for field; after one source is removed the others
// keep their fields and their order, and each is still found by its index.
TEST(RecordChunks, RecordsReadBackWholeAcrossChunksAndRemovals)
{
    RecordChunks chunks;
    std::vector<DataRecord> expected;
    qint64 index = 3;
    for (int i = 0; i < 20000; ++i) {
        expected.push_back(recordFor(index, static_cast<script::id>(i % 3 == 0 ? 40 : 100 + i % 300)));
        chunks.append(expected.back());
        index += i % 1000 == 999 ? 5000000000LL : 1; // gaps wider than 32 bits
    }
    const auto checkAll = [&] {
        const QVector<DataRecord> held = chunks.records();
        ASSERT_EQ(held.size(), static_cast<int>(expected.size()));
        ASSERT_EQ(chunks.count(), held.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            expectSame(held.at(static_cast<int>(i)), expected[i]);
            DataRecord found;
            ASSERT_TRUE(chunks.find(expected[i].index, found));
            EXPECT_EQ(found.index, expected[i].index);
            // The span alone, as the list models read it for sorts and removals.
            const RecordSpan span = chunks.findSpan(expected[i].index);
            ASSERT_TRUE(span.found);
            EXPECT_EQ(span.sourceId, expected[i].sourceId);
            EXPECT_EQ(span.startSample, expected[i].startSample);
            EXPECT_EQ(span.endSample, expected[i].endSample);
        }
    };
    checkAll();

    chunks.removeSource(40);
    expected.erase(std::remove_if(expected.begin(), expected.end(),
                                  [](const DataRecord& record) { return record.sourceId == 40; }),
                   expected.end());
    checkAll();
    DataRecord missing;
    EXPECT_FALSE(chunks.find(3, missing)); // the first record was of source 40
    EXPECT_FALSE(chunks.find(-1, missing));
    EXPECT_FALSE(chunks.find(index + 1, missing));
    EXPECT_FALSE(chunks.findSpan(3).found);
    EXPECT_FALSE(chunks.findSpan(index + 1).found);

    // Appends go on after the removal, at higher indexes.
    expected.push_back(recordFor(index, 9));
    chunks.append(expected.back());
    checkAll();

    chunks.clear();
    EXPECT_EQ(chunks.count(), 0);
    EXPECT_TRUE(chunks.records().isEmpty());
    EXPECT_EQ(chunks.memoryBytes(), 0);
}

TEST(RecordChunks, VisitStartsAtTheIndexOrAfterItAndStopsWhenAsked)
{
    RecordChunks chunks;
    for (qint64 index = 0; index < 30000; index += 3) {
        chunks.append(recordFor(index, 1));
    }
    const struct
    {
        qint64 from;
        qint64 first;
    } cases[] = {{-5, 0}, {0, 0}, {1, 3}, {3, 3}, {24574, 24576}, {29997, 29997}};
    for (const auto& c : cases) {
        std::vector<qint64> seen;
        chunks.visitFrom(c.from, [&seen](const DataRecord& record) {
            seen.push_back(record.index);
            return seen.size() < 3;
        });
        ASSERT_FALSE(seen.empty()) << c.from;
        EXPECT_EQ(seen.front(), c.first) << c.from;
        EXPECT_LE(seen.size(), 3u);
        for (std::size_t i = 1; i < seen.size(); ++i) {
            EXPECT_EQ(seen[i], seen[i - 1] + 3);
        }
        // A slice starts at the same record and holds at most what was asked.
        const QVector<DataRecord> slice = chunks.records(c.from, 3);
        std::vector<qint64> sliced;
        for (const DataRecord& record : slice) {
            sliced.push_back(record.index);
        }
        EXPECT_EQ(sliced, seen) << c.from;
    }
    EXPECT_TRUE(chunks.records(0, 0).isEmpty());
    EXPECT_EQ(chunks.records(29990, 100).size(), 3); // to the end only
    bool any = false;
    chunks.visitFrom(30000, [&any](const DataRecord&) { return any = true; });
    EXPECT_FALSE(any);
}

// The point of the chunks: a decoded byte costs a fixed-size entry, not a
// heap object. The figure counts what the chunks allocate, not the process.
TEST(RecordChunks, HexBytesAndRepeatedTextsTakeAboutAnEntryEach)
{
    RecordChunks hex;
    RecordChunks raw;
    const QStringList texts{QStringLiteral("0x41"), QStringLiteral("0x42"), QStringLiteral("A")};
    // Whole chunks: a new chunk is reserved in full, so a partly filled last
    // one would add its empty entries to the figure.
    const int count = 12 * 8192;
    for (int i = 0; i < count; ++i) {
        DataRecord record;
        record.index = i;
        record.sourceId = 5;
        record.startSample = i * 87;
        record.endSample = i * 87 + 80;
        record.value = static_cast<quint8>(i & 0xFF);
        hex.append(record);
        record.kind = DataKind::Raw;
        record.text = texts.at(i % texts.size());
        raw.append(record);
    }
    // Each field takes the bytes its values need: here the start's offset
    // and the byte or the text's slot.
    EXPECT_LE(hex.memoryBytes(), count * 8LL);
    EXPECT_LE(raw.memoryBytes(), count * 8LL);
}

#pragma once

// Where the fields of an annotations stream lie, found by walking bytes the
// project's writer made, so that a test can alter them as a damaged or
// hand-made file would; and the writes that alter them (big-endian, as the
// workspace streams).

#include <QBuffer>
#include <QByteArray>
#include <QDataStream>
#include <QtEndian>

#include <vector>

namespace annotation_bytes {

struct block_fields
{
    int start_id = 0;
    int end_id = 0;
    int measure_count = 0;
    // The kind byte of each measure record.
    std::vector<int> measure_kind;
    // Just past the record.
    int end = 0;
};

// Offsets from the start of the bytes.
struct layout
{
    std::vector<int> marker_id;
    std::vector<int> marker_type;
    int trigger_id = 0;
    int log_id = 0;
    int block_count = 0;
    std::vector<block_fields> blocks;
    // Just past the annotations.
    int end = 0;
};

// Walks the annotations stream that starts at `at`.
inline layout walk(const QByteArray& bytes, int at = 0)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    buffer.seek(at);
    QDataStream in(&buffer);
    const auto pos = [&buffer] { return static_cast<int>(buffer.pos()); };
    layout found;
    qint8 byte = 0;
    qint64 value = 0;
    qint64 count = 0;
    in >> byte >> byte >> count;
    for (qint64 i = 0; i < count; ++i) {
        in >> byte;
        found.marker_id.push_back(pos());
        qint64 name_length = 0;
        in >> value >> value >> name_length;
        in.skipRawData(static_cast<int>(name_length));
        found.marker_type.push_back(pos());
        in >> byte;
    }
    found.trigger_id = pos();
    in >> value;
    found.log_id = pos();
    in >> value >> byte;
    found.block_count = pos();
    in >> count;
    for (qint64 i = 0; i < count; ++i) {
        block_fields block;
        in >> byte >> value;
        block.start_id = pos();
        in >> value;
        block.end_id = pos();
        in >> value >> value;
        block.measure_count = pos();
        qint64 measures = 0;
        in >> measures;
        for (qint64 m = 0; m < measures; ++m) {
            in >> byte;
            block.measure_kind.push_back(pos());
            in >> byte >> byte;
        }
        block.end = pos();
        found.blocks.push_back(block);
    }
    found.end = pos();
    return found;
}

inline void put_i64(QByteArray& bytes, int at, qint64 value)
{
    qToBigEndian(value, bytes.data() + at);
}

inline void put_i8(QByteArray& bytes, int at, qint8 value)
{
    bytes[at] = static_cast<char>(value);
}

// Measure records {version 0, kind, channel} as the writer makes them.
inline QByteArray measure_records(const std::vector<std::pair<quint8, quint8>>& kinds)
{
    QByteArray records;
    for (const auto& [kind, channel] : kinds) {
        records.append(char(0));
        records.append(static_cast<char>(kind));
        records.append(static_cast<char>(channel));
    }
    return records;
}

// Replaces the measure records of block `index` with `count` others.
inline void replace_measures(QByteArray& bytes, const layout& at, std::size_t index,
                             const QByteArray& records, qint64 count)
{
    const block_fields& block = at.blocks[index];
    const int first = block.measure_count + 8;
    bytes.replace(first, block.end - first, records);
    put_i64(bytes, block.measure_count, count);
}

} // namespace annotation_bytes

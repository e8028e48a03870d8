#pragma once

// The transitions store of version-2.0 workspace files, as far as reading it
// back needs: one store of 500-byte chunks per channel, its stream form and
// the forward walk from the start of a channel.
//
// A transition at sample t with level L is the difference d = t - base of the
// chunk where its first byte lies, in 6-bit groups, lowest first, one byte
// each: bits 2-7 the group, bit 1 the level, bit 0 set when another byte of
// the same transition follows. A transition may continue into the next chunk.

#include <QDataStream>
#include <QMutex>
#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace legacy {

class trs_store_t
{
public:
    static constexpr int chunk_bytes = 500;

    struct chunk
    {
        qint64 base = 0;
        std::vector<std::uint8_t> bytes;
    };

    trs_store_t() { clear(); }

    // One empty chunk of base 0 with room for a full chunk.
    void clear();
    // Global position of the last byte (chunk index x 500 + byte index); -1
    // for a store without bytes.
    qint64 last_byte_position() const;

    std::vector<chunk> chunks;
    qint64 end = 0;
    bool flag = false;
};

// One point of a channel's walk.
struct trs_point
{
    qint64 time;
    bool level;
};

// The start point, then every transition, times reduced by the trimming
// offset (not below 0) and limited to the store's end. Bytes that cannot be
// a transition (a chunk cut short, a last byte that announces another, a
// value of more than 64 bits) throw std::runtime_error "unknown stream".
void walk_channel(const trs_store_t& store, qint64 trimming_offset,
                  const std::function<void(trs_point)>& out);

class trs_man_t : public QObject
{
    Q_OBJECT

public:
    // At most this many channels are read from a stream.
    static constexpr quint32 max_channels = 255;

    trs_man_t(quint8 channels, QObject* parent);

    quint32 channel_count() const;
    std::size_t store_count() const;
    const trs_store_t& store(std::size_t channel) const;
    qint64 trimming_offset() const;
    double sampling_period() const;

    // Versions 2 and 1; another version reads nothing more. Counts that the
    // stream cannot hold, and chunks over 500 bytes, throw "unknown stream".
    void read(QDataStream& stream);

signals:
    void sampling_started();

private:
    mutable QMutex mutex_;
    std::vector<std::unique_ptr<trs_store_t>> stores_;
    quint32 channels_;
    qint64 trimming_offset_ = 0;
    double sampling_period_ = 0.0;
};

QDataStream& operator>>(QDataStream& stream, trs_store_t& store);
QDataStream& operator>>(QDataStream& stream, trs_man_t& manager);

} // namespace legacy

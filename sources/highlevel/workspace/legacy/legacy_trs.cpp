/*
 * Reads per-channel transition stores from a stream and replays one channel as a sequence of time
 * and level points. Reading checks only sizes and stream state, so chunk bytes are kept undecoded,
 * and damage inside them shows up when walk_channel runs the reader over them. The manager builds
 * everything in locals and swaps it in under its mutex, which its getters share. Damage is
 * reported by one exception, whereas an unknown version ends the reading quietly.
 */
#include "highlevel/workspace/legacy/legacy_trs.h"

#include "vel_cpp/utils/stream_operators.h"

#include <QDebug>
#include <QMutexLocker>

#include <limits>
#include <new>
#include <stdexcept>

namespace legacy {
namespace {

[[noreturn]] void legacy_trs_refuse()
{
    throw std::runtime_error("unknown stream");
}

// The most 6-bit groups a 64-bit difference needs.
constexpr int legacy_max_groups = 11;

class legacy_trs_reader
{
public:
    explicit legacy_trs_reader(const trs_store_t& store) : store_(store), last_(store.last_byte_position()) {}

    qint64 last() const { return last_; }

    // Decodes the transition whose first byte is at position p; p ends
    // after its last byte.
    trs_point decode(qint64& p) const
    {
        // Fixed before p moves: a transition that runs into the next chunk still counts from the
        // base of the chunk where it began.
        const auto first_chunk = static_cast<std::size_t>(p / trs_store_t::chunk_bytes);
        std::uint64_t value = 0;
        std::uint8_t byte = 0;
        for (int group = 0;; ++group) {
            // Stopping here keeps the shift below at 60 or less, as shifting a 64-bit value by 64
            // or more is undefined.
            if (group == legacy_max_groups) {
                legacy_trs_refuse();
            }
            byte = at(p);
            ++p;
            // With base 1000, the bytes 0x17 and 0x0A give groups 5 and 2, so the value is 5 + 2 *
            // 64 = 133 and the time 1133; the level comes from the last byte, here high.
            value |= static_cast<std::uint64_t>(byte >> 2) << (6 * group);
            if ((byte & 1) == 0) {
                break;
            }
        }
        const qint64 base = store_.chunks[first_chunk].base;
        // A larger value would turn negative in the cast below and pass as an earlier time.
        if (value > static_cast<std::uint64_t>(std::numeric_limits<qint64>::max())) {
            legacy_trs_refuse();
        }
        qint64 time = 0;
        if (__builtin_add_overflow(base, static_cast<qint64>(value), &time)) {
            legacy_trs_refuse();
        }
        return {time, ((byte >> 1) & 1) != 0};
    }

private:
    std::uint8_t at(qint64 p) const
    {
        if (p > last_) {
            legacy_trs_refuse(); // the last byte announced another
        }
        // Positions count every chunk before the last as full: 1203 is byte 203 of chunk 2.
        const auto c = static_cast<std::size_t>(p / trs_store_t::chunk_bytes);
        const auto b = static_cast<std::size_t>(p % trs_store_t::chunk_bytes);
        const auto& bytes = store_.chunks[c].bytes;
        if (b >= bytes.size()) {
            legacy_trs_refuse(); // a chunk before the last one is cut short
        }
        return bytes[b];
    }

    // Held by reference with its last position taken once, so the store must outlive the reader
    // and stay unchanged meanwhile.
    const trs_store_t& store_;
    qint64 last_;
};

} // namespace

void trs_store_t::clear()
{
    chunks.clear();
    chunks.emplace_back();
    end = 0;
    // Only the reservation may fail here without harm, since the vector can still grow later.
    try {
        chunks.front().bytes.reserve(chunk_bytes);
    } catch (const std::bad_alloc&) {
        qDebug() << "Could not allocate enough memory during trs init";
    }
}

qint64 trs_store_t::last_byte_position() const
{
    if (chunks.empty() || chunks.back().bytes.empty()) {
        // A trailing empty chunk: the last byte is the previous chunk's.
        if (chunks.size() < 2) {
            return -1;
        }
        return static_cast<qint64>(chunks.size() - 1) * chunk_bytes - 1;
    }
    // Three chunks with 20 bytes in the last give 2 * 500 + 20 - 1 = 1019.
    return static_cast<qint64>(chunks.size() - 1) * chunk_bytes +
           static_cast<qint64>(chunks.back().bytes.size()) - 1;
}

void walk_channel(const trs_store_t& store, qint64 trimming_offset, const std::function<void(trs_point)>& out)
{
    const auto trimmed = [trimming_offset](qint64 time) {
        // With an offset of 100, time 130 becomes 30 and time 40 becomes 0; an offset of 0 or less
        // changes nothing.
        return trimming_offset > 0 ? std::max<qint64>(0, time - trimming_offset) : time;
    };
    if (store.chunks.empty() || store.chunks.front().bytes.empty()) {
        out({0, false});
        return;
    }
    const legacy_trs_reader reader(store);
    qint64 p = 0; // the next byte
    trs_point start{0, ((store.chunks.front().bytes.front() >> 1) & 1) != 0};
    bool before_first = true;
    qint64 last_time = 0;
    if (trimming_offset > 0) {
        // The level in force at the offset: the last transition at or before it.
        while (p <= reader.last()) {
            const qint64 at = p;
            const trs_point t = reader.decode(p);
            if (t.time > trimming_offset) {
                // This transition lies past the offset, so p goes back to its first byte and the
                // main loop decodes it again.
                p = at;
                break;
            }
            start = {trimmed(t.time), t.level};
            before_first = false;
            last_time = t.time;
            if (t.time >= store.end) {
                break;
            }
        }
    }
    out(start);
    // last_time is untrimmed, as is the store's end. With end 1000 and transitions at 400, 1000
    // and 1200, the third is never decoded; before_first lets the first one through whatever the
    // end is.
    while (p <= reader.last() && (before_first || last_time < store.end)) {
        trs_point t = reader.decode(p);
        before_first = false;
        last_time = t.time;
        // The limit comes before the trimming because the end is on the untrimmed scale: 1200 with
        // end 1000 and offset 100 gives 900.
        t.time = trimmed(std::min(t.time, store.end));
        out(t);
    }
}

trs_man_t::trs_man_t(quint8 channels, QObject* parent) : QObject(parent), channels_(channels)
{
    for (quint8 k = 0; k < channels; ++k) {
        stores_.push_back(std::make_unique<trs_store_t>());
    }
}

quint32 trs_man_t::channel_count() const
{
    QMutexLocker lock(&mutex_);
    return channels_;
}

std::size_t trs_man_t::store_count() const
{
    QMutexLocker lock(&mutex_);
    return stores_.size();
}

const trs_store_t& trs_man_t::store(std::size_t channel) const
{
    // The lock covers only the lookup. The reference stays valid until read replaces the stores;
    // an index out of range throws std::out_of_range.
    QMutexLocker lock(&mutex_);
    return *stores_.at(channel);
}

qint64 trs_man_t::trimming_offset() const
{
    QMutexLocker lock(&mutex_);
    return trimming_offset_;
}

double trs_man_t::sampling_period() const
{
    QMutexLocker lock(&mutex_);
    return sampling_period_;
}

QDataStream& operator>>(QDataStream& stream, trs_store_t& store)
{
    store.clear();
    quint8 version = 0;
    stream >> version;
    // The store then stays as clear left it, and the stream stands just after the version byte.
    if (version != 1 && version != 2) {
        return stream;
    }
    quint32 count = 0;
    stream >> count;
    // A chunk takes at least its base and its byte count.
    if (count > vel::stream_bytes_left(stream) / 12) {
        legacy_trs_refuse();
    }
    std::vector<trs_store_t::chunk> chunks;
    for (quint32 k = 0; k < count; ++k) {
        trs_store_t::chunk c;
        quint32 size = 0;
        stream >> c.base >> size;
        // Checked before the resize, so a damaged size cannot cause a large allocation.
        if (size > static_cast<quint32>(trs_store_t::chunk_bytes) || size > vel::stream_bytes_left(stream) ||
            stream.status() != QDataStream::Ok) {
            legacy_trs_refuse();
        }
        c.bytes.resize(size);
        if (size > 0 && stream.readRawData(reinterpret_cast<char*>(c.bytes.data()), static_cast<int>(size)) !=
                            static_cast<int>(size)) {
            legacy_trs_refuse();
        }
        chunks.push_back(std::move(c));
    }
    stream >> store.end;
    if (version == 2) {
        stream >> store.flag;
    }
    if (stream.status() != QDataStream::Ok) {
        legacy_trs_refuse();
    }
    // A count of zero keeps the empty chunk from clear.
    if (!chunks.empty()) {
        store.chunks = std::move(chunks);
    }
    return stream;
}

void trs_man_t::read(QDataStream& stream)
{
    quint8 version = 0;
    stream >> version;
    if (version == 1 || version == 2) {
        quint32 count = 0;
        stream >> count;
        // Each store takes at least its version byte, so a count above the bytes left cannot be
        // true.
        if (count > max_channels || count > vel::stream_bytes_left(stream)) {
            legacy_trs_refuse();
        }
        std::vector<std::unique_ptr<trs_store_t>> stores;
        for (quint32 k = 0; k < count; ++k) {
            auto channel = std::make_unique<trs_store_t>();
            stream >> *channel;
            stores.push_back(std::move(channel));
        }
        quint32 channels = 0;
        qint64 skipped = 0;
        double period = 0.0;
        qint64 trimming = 0;
        stream >> channels;
        // Version 1 has one more 64-bit field here; it is read and dropped so that the period and
        // the trimming offset are read from their right places.
        if (version == 1) {
            stream >> skipped;
        }
        stream >> period >> trimming;
        if (stream.status() != QDataStream::Ok) {
            legacy_trs_refuse();
        }
        // Nothing was changed up to here, so a refused stream leaves the manager's earlier
        // contents whole.
        QMutexLocker lock(&mutex_);
        stores_ = std::move(stores);
        channels_ = channels;
        sampling_period_ = period;
        trimming_offset_ = trimming;
    }
    // Emitted for unknown versions too, and after the lock's scope has ended: a directly connected
    // slot may call the getters, which would deadlock on the non-recursive mutex otherwise.
    emit sampling_started();
}

QDataStream& operator>>(QDataStream& stream, trs_man_t& manager)
{
    manager.read(stream);
    return stream;
}

} // namespace legacy

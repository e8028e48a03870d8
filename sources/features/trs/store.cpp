#include "features/trs/store.h"

#include "features/trs/store_slices.h"
#include "vel_cpp/utils/stream_operators.h"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

namespace trs {

using slice_coding::put_slices;
using slice_coding::slices_of;

namespace {

constexpr qint8 store_stream_version = 2;
constexpr qint8 chunk_marker = 1;
// marker, start sample and byte count of a chunk
constexpr qint64 chunk_header_bytes = 1 + 8 + 8;

// Chunks a save copies under the locks at a time (about 130 KB).
constexpr std::size_t save_slice_chunks = 256;

// A 64-bit offset takes at most 11 slices.
constexpr std::uint32_t longest_transition = 11;

[[noreturn]] void invalid_stream()
{
    throw std::runtime_error("invalid stream");
}

// Why a transition before the newest chunk, which cannot be coded, is refused.
std::string before_newest_chunk(std::uint64_t sample, std::uint64_t chunk_start)
{
    return "transition at sample " + std::to_string(sample) +
           " before the newest chunk, which starts at sample " + std::to_string(chunk_start);
}

// Decodes every transition of loaded chunks once, so that a reader never meets
// what the writer cannot produce: the first slice (the bare level byte) must
// stand alone, the last transition must be complete, an offset must fit in 64
// bits and samples must never go back. Answers the level of the last
// transition (0 for no slice), or nullopt for an unsound block.
std::optional<std::uint8_t> sound_level(const std::vector<chunk*>& chunks)
{
    constexpr auto largest_sample = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    std::uint64_t previous = 0;
    std::uint64_t start = 0;
    std::uint64_t value = 0;
    unsigned shift = 0;
    bool inside = false;
    bool first = true;
    std::uint8_t last_byte = 0;
    for (const chunk* piece : chunks) {
        for (std::uint32_t i = 0; i < piece->used; ++i) {
            const std::uint8_t byte = piece->bytes[i];
            if (!inside) {
                start = piece->start_sample;
                value = 0;
                shift = 0;
                inside = true;
            }
            const std::uint64_t group = byte >> 2;
            if (shift > 60 || (shift == 60 && group > 15))
                return std::nullopt;
            value |= group << shift;
            shift += 6;
            last_byte = byte;
            if ((byte & 1) != 0) {
                if (first)
                    return std::nullopt;
                continue;
            }
            inside = false;
            if (value > largest_sample - start)
                return std::nullopt;
            const std::uint64_t sample = start + value;
            if (!first && sample < previous)
                return std::nullopt;
            previous = sample;
            first = false;
        }
    }
    if (inside)
        return std::nullopt;
    return static_cast<std::uint8_t>((last_byte >> 1) & 1);
}

} // namespace

namespace {

std::uint64_t new_identity()
{
    static std::atomic<std::uint64_t> next{0};
    return next.fetch_add(1, std::memory_order_relaxed);
}

} // namespace

store::store() : identity_(new_identity())
{
    open_chunk(0);
}

store::store(const store& other) : identity_(new_identity())
{
    std::lock_guard<std::mutex> lock(other.mutex_);
    copy_from(other);
}

store& store::operator=(const store& other)
{
    if (this != &other) {
        std::unique_lock<std::shared_mutex> replacing(iteration_mutex_);
        std::scoped_lock lock(mutex_, other.mutex_);
        copy_from(other);
    }
    return *this;
}

store::~store() = default;

void store::copy_from(const store& other)
{
    // Built aside first: a failed allocation leaves this store as it was.
    chunk_list copied;
    chunk_slabs memory;
    copied.reserve(other.chunks_.size());
    for (const chunk* source : other.chunks_) {
        chunk* piece = memory.make(source->start_sample, copied.size());
        piece->used = source->used;
        std::copy_n(source->bytes.data(), source->used, piece->bytes.data());
        copied.push_back(piece);
    }
    memory.trim_tail();
    chunks_.swap(copied);
    slabs_.swap(memory);
    newest_ = chunks_.back();
    newest_start_ = other.newest_start_;
    last_sample_ = other.last_sample_;
    level_ = other.level_;
    size_ = other.size_;
    empty_.store(other.empty_.load());
    rescaled_.store(other.rescaled_.load());
    ++generation_;
}

void store::prepare_chunk()
{
    slabs_.prepare(chunks_.size());
    if (chunks_.size() == chunks_.capacity())
        chunks_.reserve(std::max<std::size_t>(4, 2 * chunks_.size()));
}

void store::open_chunk(std::uint64_t start_sample)
{
    prepare_chunk();
    chunk* piece = slabs_.make(start_sample, chunks_.size());
    chunks_.push_back(piece);
    newest_ = piece;
    newest_start_ = start_sample;
}

void store::add(std::uint64_t sample, int level)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // A transition before the newest chunk cannot be coded: it comes from a
    // second writer of the channel, and is refused with the store untouched.
    if (sample < newest_start_)
        throw std::invalid_argument(before_newest_chunk(sample, newest_start_));
    if (newest_->used == chunk_bytes)
        open_chunk(sample);
    const auto level_bit = static_cast<std::uint8_t>((level & 1) << 1);
    if (empty_.load(std::memory_order_relaxed)) {
        newest_->bytes[newest_->used++] = static_cast<std::uint8_t>(level_bit ^ 2);
        ++size_;
        empty_.store(false, std::memory_order_release);
    }
    const std::uint64_t offset = sample - newest_start_;
    if (newest_->used + longest_transition <= chunk_bytes) {
        std::uint8_t* const begin = newest_->bytes.data() + newest_->used;
        const auto written = static_cast<std::uint32_t>(put_slices(begin, offset, level_bit) - begin);
        newest_->used += written;
        size_ += written;
    } else {
        write_straddling(sample, offset, level_bit);
    }
    last_sample_ = static_cast<std::int64_t>(sample);
    level_ = static_cast<std::uint8_t>(level & 1);
}

void store::write_straddling(std::uint64_t sample, std::uint64_t offset, std::uint8_t level_bit)
{
    // Whatever fails, fails before the first slice is written.
    prepare_chunk();
    while (offset > 63) {
        write_slice(sample, static_cast<std::uint8_t>(((offset & 63) << 2) | level_bit | 1));
        offset >>= 6;
    }
    write_slice(sample, static_cast<std::uint8_t>((offset << 2) | level_bit));
}

namespace {

// The transitions of add_batch, as they are given.
struct listed_transitions
{
    const transition* list;

    std::uint64_t sample(std::size_t k) const { return list[k].sample; }
    std::uint8_t level(std::size_t k) const { return static_cast<std::uint8_t>(list[k].level & 1); }
};

// The transitions of add_flips: the levels alternate.
struct flips
{
    const std::uint64_t* samples;
    std::uint8_t first_level;

    std::uint64_t sample(std::size_t k) const { return samples[k]; }
    std::uint8_t level(std::size_t k) const { return static_cast<std::uint8_t>((first_level ^ k) & 1); }
};

} // namespace

void store::add_batch(const transition* transitions, std::size_t count)
{
    if (count == 0)
        return;
    std::lock_guard<std::mutex> lock(mutex_);
    append_locked(listed_transitions{transitions}, count);
}

void store::add_flips(const std::uint64_t* samples, std::size_t count, std::uint8_t first_level)
{
    if (count == 0)
        return;
    std::lock_guard<std::mutex> lock(mutex_);
    append_locked(flips{samples, first_level}, count);
}

void store::append_flips_locked(const std::uint64_t* samples, std::size_t count, std::uint8_t first_level)
{
    append_locked(flips{samples, first_level}, count);
}

// The batch form of `add`, writing through local copies of the write
// position: a byte store may alias any member, so working on the members
// would reload them after every slice. The members are brought up to date
// before anything that can throw.
template <typename Source>
void store::append_locked(const Source& source, const std::size_t count)
{
    if (count == 0)
        return;
    std::uint8_t* out = newest_->bytes.data() + newest_->used;
    std::uint8_t* limit = newest_->bytes.data() + chunk_bytes;
    std::uint64_t start = newest_start_;
    std::int64_t last_sample = last_sample_;
    std::uint8_t last_level = level_;
    const auto sync = [&] {
        newest_->used = static_cast<std::uint32_t>(out - newest_->bytes.data());
        size_ = static_cast<std::int64_t>((chunks_.size() - 1) * chunk_bytes + newest_->used);
        last_sample_ = last_sample;
        level_ = last_level;
    };
    const auto reload = [&] {
        out = newest_->bytes.data() + newest_->used;
        limit = newest_->bytes.data() + chunk_bytes;
        start = newest_start_;
    };

    if (empty_.load(std::memory_order_relaxed)) {
        // The level before the first transition. An empty store's only chunk
        // is empty, so the transition still fits after it.
        *out++ = static_cast<std::uint8_t>((source.level(0) ^ 1) << 1);
        empty_.store(false, std::memory_order_release);
    }
    std::size_t next = 0;
    while (next != count) {
        // A run that surely fits in the newest chunk goes without a check of
        // the room per transition: none of it is wider than its last one as
        // long as no sample lies beyond it, which is checked on the way.
        const auto room = static_cast<std::size_t>(limit - out);
        std::size_t run = std::min(count - next, room);
        if (run > 0 && source.sample(next + run - 1) >= start) {
            const std::uint64_t widest = source.sample(next + run - 1);
            run = std::min(run, room / static_cast<std::size_t>(slices_of(widest - start)));
            const std::size_t first = next;
            const std::size_t stop = next + run;
            for (; next != stop; ++next) {
                const std::uint64_t sample = source.sample(next);
                if (sample < start || sample > widest)
                    break;
                out = put_slices(out, sample - start, static_cast<std::uint8_t>(source.level(next) << 1));
            }
            if (next != first) {
                last_sample = static_cast<std::int64_t>(source.sample(next - 1));
                last_level = source.level(next - 1);
                continue;
            }
        }
        // One transition the careful way: a new chunk, or slices that
        // straddle the end of the newest one.
        const std::uint64_t sample = source.sample(next);
        const std::uint8_t level = source.level(next);
        const auto level_bit = static_cast<std::uint8_t>(level << 1);
        if (out == limit) {
            sync();
            open_chunk(sample);
            reload();
        }
        if (sample < start) {
            // As in add: the transitions before it stay, it and the rest go.
            sync();
            throw std::invalid_argument(before_newest_chunk(sample, start));
        }
        const std::uint64_t offset = sample - start;
        const std::ptrdiff_t left = limit - out;
        if (left >= std::ptrdiff_t{longest_transition} || left >= slices_of(offset)) {
            out = put_slices(out, offset, level_bit);
        } else {
            sync();
            write_straddling(sample, offset, level_bit);
            reload();
        }
        last_sample = static_cast<std::int64_t>(sample);
        last_level = level;
        ++next;
    }
    sync();
}

void store::set_end(std::int64_t sample, std::uint8_t level)
{
    std::lock_guard<std::mutex> lock(mutex_);
    last_sample_ = sample;
    level_ = level;
    if (empty_.load(std::memory_order_relaxed)) {
        write_slice(static_cast<std::uint64_t>(sample), static_cast<std::uint8_t>((level & 1) << 1));
        empty_.store(false, std::memory_order_release);
    }
}

void store::clear()
{
    clear_keeping(false);
}

void store::clear_for_refill()
{
    clear_keeping(true);
}

void store::drop_spare_memory()
{
    std::lock_guard<std::mutex> lock(mutex_);
    slabs_.drop_spares();
    slabs_.trim_tail();
}

std::uint64_t store::held_bytes() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return slabs_.held_chunks() * sizeof(chunk);
}

std::uint64_t store::spare_bytes() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return slabs_.spare_chunks() * sizeof(chunk);
}

void store::clear_keeping(bool keep_memory)
{
    // The fresh first chunk is made before anything is dropped, so that a
    // failed allocation leaves the store as it was.
    chunk_slabs memory;
    chunk_list fresh{memory.make(0, 0)};
    {
        std::unique_lock<std::shared_mutex> replacing(iteration_mutex_);
        std::lock_guard<std::mutex> lock(mutex_);
        if (keep_memory) {
            // The chunk list keeps its room too, so that a refill does not
            // grow it anew (the list is never without room for one).
            chunks_.clear();
            chunks_.push_back(fresh.front());
        } else {
            chunks_.swap(fresh);
        }
        slabs_.swap(memory);
        newest_ = chunks_.back();
        newest_start_ = 0;
        size_ = 0;
        last_sample_ = 0;
        rescaled_.store(false);
        empty_.store(true);
        ++generation_;
        if (keep_memory)
            slabs_.keep_as_spares(memory);
    }
    // The old chunks are freed after the mutex is released.
}

void store::swap_contents(store& other)
{
    if (this == &other)
        return;
    std::scoped_lock replacing(iteration_mutex_, other.iteration_mutex_);
    std::scoped_lock lock(mutex_, other.mutex_);
    chunks_.swap(other.chunks_);
    slabs_.swap(other.slabs_);
    std::swap(newest_, other.newest_);
    std::swap(newest_start_, other.newest_start_);
    std::swap(last_sample_, other.last_sample_);
    std::swap(level_, other.level_);
    std::swap(size_, other.size_);
    ++generation_;
    ++other.generation_;
    empty_.store(other.empty_.exchange(empty_.load()));
    rescaled_.store(other.rescaled_.exchange(rescaled_.load()));
}

std::int64_t store::get_last_sample() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return last_sample_;
}

tr store::get_end_state() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return tr{level_, last_sample_, false, false};
}

std::uint8_t store::get_byte(std::uint32_t chunk_index, std::uint32_t offset) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (chunk_index >= chunks_.size() || offset >= chunks_[chunk_index]->used)
        throw std::out_of_range("trs::store::get_byte");
    return chunks_[chunk_index]->bytes[offset];
}

std::uint64_t store::get_chunk_start(std::uint32_t chunk_index) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (chunk_index >= chunks_.size())
        throw std::out_of_range("trs::store::get_chunk_start");
    return chunks_[chunk_index]->start_sample;
}

std::uint64_t store::size_bytes() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<std::uint64_t>(size_);
}

void store::save(QDataStream& stream) const
{
    // What the store holds now: full chunks never change, and the newest
    // only grows past the bytes counted here.
    std::uint64_t generation = 0;
    std::size_t count = 0;
    std::uint32_t last_used = 0;
    std::int64_t last_sample = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        generation = generation_;
        count = chunks_.size();
        last_used = chunks_.back()->used;
        last_sample = last_sample_;
    }
    stream << store_stream_version << static_cast<qint64>(count);
    for (std::size_t first = 0; first < count && stream.status() == QDataStream::Ok;
         first += save_slice_chunks) {
        const std::size_t taken = std::min(save_slice_chunks, count - first);
        const QByteArray slice =
            saved_slice(generation, first, taken, last_used, first + taken == count, stream.byteOrder());
        stream.writeRawData(slice.constData(), slice.size());
    }
    stream << static_cast<qint64>(last_sample);
}

QByteArray store::saved_slice(std::uint64_t generation, std::size_t first, std::size_t count,
                              std::uint32_t last_used, bool ends, QDataStream::ByteOrder order) const
{
    // The shared lock keeps the chunks from being emptied or replaced while
    // they are copied; the data lock is needed only to find them.
    std::shared_lock<std::shared_mutex> reading(iteration_mutex_);
    std::vector<const chunk*> pieces;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (generation_ != generation)
            throw std::runtime_error("channel emptied or replaced while it was written");
        pieces.assign(chunks_.begin() + static_cast<std::ptrdiff_t>(first),
                      chunks_.begin() + static_cast<std::ptrdiff_t>(first + count));
    }
    QByteArray bytes;
    bytes.reserve(static_cast<int>(count * (chunk_header_bytes + chunk_bytes)));
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setByteOrder(order);
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const chunk* piece = pieces[i];
        const std::uint32_t used = ends && i + 1 == pieces.size() ? last_used : piece->used;
        out << chunk_marker << static_cast<qint64>(piece->start_sample) << static_cast<qint64>(used);
        out.writeRawData(reinterpret_cast<const char*>(piece->bytes.data()), static_cast<int>(used));
    }
    return bytes;
}

void store::load(QDataStream& stream)
{
    qint8 version = 0;
    stream >> version;
    if (version != store_stream_version)
        invalid_stream();

    // Slice i is addressed as chunk i / 500, offset i % 500: only the last chunk
    // may hold fewer than 500 bytes, and a store always has a chunk.
    qint64 count = 0;
    stream >> count;
    if (count <= 0 || count > vel::stream_bytes_left(stream) / chunk_header_bytes)
        invalid_stream();

    chunk_list loaded;
    chunk_slabs memory;
    loaded.reserve(static_cast<std::size_t>(count));
    std::int64_t size = 0;
    for (qint64 i = 0; i < count; ++i) {
        qint8 marker = 0;
        qint64 start_sample = 0;
        qint64 byte_count = 0;
        stream >> marker;
        if (marker != chunk_marker)
            throw std::runtime_error("unknown stream");
        stream >> start_sample >> byte_count;
        const bool is_last = i == count - 1;
        if (start_sample < 0 || byte_count < 0 || byte_count > chunk_bytes ||
            (!is_last && byte_count != chunk_bytes))
            invalid_stream();
        chunk* piece = memory.make(static_cast<std::uint64_t>(start_sample), loaded.size());
        const int length = static_cast<int>(byte_count);
        if (stream.readRawData(reinterpret_cast<char*>(piece->bytes.data()), length) != length)
            invalid_stream();
        piece->used = static_cast<std::uint32_t>(byte_count);
        size += byte_count;
        loaded.push_back(piece);
    }
    qint64 last_sample = 0;
    stream >> last_sample;
    if (stream.status() != QDataStream::Ok)
        invalid_stream();
    const std::optional<std::uint8_t> end_level = sound_level(loaded);
    if (!end_level)
        invalid_stream();
    memory.trim_tail();

    std::unique_lock<std::shared_mutex> replacing(iteration_mutex_);
    std::lock_guard<std::mutex> lock(mutex_);
    chunks_.swap(loaded);
    slabs_.swap(memory);
    newest_ = chunks_.back();
    newest_start_ = newest_->start_sample;
    last_sample_ = last_sample;
    // The stream does not carry the end level: the last transition gives it.
    level_ = *end_level;
    size_ = size;
    empty_.store(size == 0);
    ++generation_;
    // The replaced chunks go with `memory`, once the mutex is released.
}

QDataStream& operator<<(QDataStream& stream, const store& channel)
{
    channel.save(stream);
    return stream;
}

QDataStream& operator>>(QDataStream& stream, store& channel)
{
    channel.load(stream);
    return stream;
}

} // namespace trs

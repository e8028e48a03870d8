#include "features/trs/store.h"

#include "vel_cpp/utils/stream_operators.h"
#include "vel_cpp/utils/vel_assert.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>
#include <stdexcept>
#include <utility>

namespace trs {

namespace {

constexpr qint8 store_stream_version = 2;
constexpr qint8 chunk_marker = 1;
// marker, start sample and byte count of a chunk
constexpr qint64 chunk_header_bytes = 1 + 8 + 8;

// A 64-bit offset takes at most 11 slices.
constexpr std::uint32_t longest_transition = 11;

std::ptrdiff_t slices_of(std::uint64_t offset)
{
    return offset < 64 ? 1 : (64 - __builtin_clzll(offset) + 5) / 6;
}

// The slices of one transition, when they all fit in the newest chunk.
inline std::uint8_t* put_slices(std::uint8_t* out, std::uint64_t offset, std::uint8_t level_bit)
{
    while (offset > 63) {
        *out++ = static_cast<std::uint8_t>(((offset & 63) << 2) | level_bit | 1);
        offset >>= 6;
    }
    *out++ = static_cast<std::uint8_t>((offset << 2) | level_bit);
    return out;
}

[[noreturn]] void invalid_stream()
{
    throw std::runtime_error("invalid stream");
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

store::store()
{
    open_chunk(0);
}

store::store(const store& other)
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
    chunks_.swap(copied);
    slabs_.swap(memory);
    newest_ = chunks_.back();
    newest_start_ = other.newest_start_;
    last_sample_ = other.last_sample_;
    level_ = other.level_;
    size_ = other.size_;
    empty_.store(other.empty_.load());
    rescaled_.store(other.rescaled_.load());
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
    if (newest_->used == chunk_bytes)
        open_chunk(sample);
    VEL_ASSERT(sample >= newest_start_);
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

namespace {

// Writes the flips of `picked` (bits of a block of samples) with offsets
// from `start`, levels alternating from `level`, all of one known width or
// narrower: the room for them is checked by the caller. Answers the end of
// what was written, or null when a sample lay outside [start + lowest,
// start + widest]: the block was not in order and must be written the
// careful way. Each form writes a fixed number of bytes per flip, whatever
// the sample, so that a bad one never writes beyond the room.
std::uint8_t* put_picked(std::uint8_t* out, const std::uint64_t* block, std::uint64_t picked, std::uint64_t start,
                         std::uint64_t lowest, std::uint64_t widest, std::uint8_t level)
{
    std::uint64_t outside = 0;
    auto level_bits = static_cast<std::uint8_t>(level << 1);
    if (lowest >= 64 && widest < 64 * 64) {
        // Two slices each: the dense case, one flip every few samples.
        do {
            const std::uint64_t offset = block[__builtin_ctzll(picked)] - start;
            picked &= picked - 1;
            outside |= static_cast<std::uint64_t>(offset - 64 > widest - 64);
            out[0] = static_cast<std::uint8_t>(((offset & 63) << 2) | level_bits | 1);
            out[1] = static_cast<std::uint8_t>(((offset >> 6) << 2) | level_bits);
            out += 2;
            level_bits ^= 2;
        } while (picked != 0);
    } else if (widest < 64) {
        do {
            const std::uint64_t offset = block[__builtin_ctzll(picked)] - start;
            picked &= picked - 1;
            outside |= static_cast<std::uint64_t>(offset > widest);
            *out++ = static_cast<std::uint8_t>(((offset & 63) << 2) | level_bits);
            level_bits ^= 2;
        } while (picked != 0);
    } else if (widest < 64 * 64) {
        // One or two: both bytes written, the second kept only when needed
        // (the room holds two per flip).
        do {
            const std::uint64_t offset = block[__builtin_ctzll(picked)] - start;
            picked &= picked - 1;
            outside |= static_cast<std::uint64_t>(offset > widest);
            const auto more = static_cast<std::uint8_t>(offset > 63);
            out[0] = static_cast<std::uint8_t>(((offset & 63) << 2) | level_bits | more);
            out[1] = static_cast<std::uint8_t>(((offset >> 6) << 2) | level_bits);
            out += 1 + more;
            level_bits ^= 2;
        } while (picked != 0);
    } else {
        do {
            const std::uint64_t offset = block[__builtin_ctzll(picked)] - start;
            picked &= picked - 1;
            if (offset > widest)
                return nullptr;
            out = put_slices(out, offset, level_bits);
            level_bits ^= 2;
        } while (picked != 0);
    }
    return outside == 0 ? out : nullptr;
}

// The flips of `picked` when all their offsets from `start` lie in 64 to
// 4095, as slice pairs made from the codes of their samples (see
// flip_samples): a subtraction and a mask per flip.
std::uint8_t* put_coded(std::uint8_t* out, const std::uint16_t* codes, std::uint64_t picked, std::uint64_t start,
                        std::uint8_t level)
{
    const std::uint32_t start_code = flip_samples::code_of(start);
    // Continuation in the first slice, the level in both.
    std::uint32_t marks = 1 | (level != 0 ? 0x0202u : 0u);
    do {
        const auto index = static_cast<unsigned>(__builtin_ctzll(picked));
        const std::uint32_t pair = ((std::uint32_t{codes[index]} - start_code) & 0xfcfcu) | marks;
        picked &= picked - 1;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
        // Both slices in one store: the first is the low byte.
        const auto both = static_cast<std::uint16_t>(pair);
        std::memcpy(out, &both, sizeof both);
#else
        out[0] = static_cast<std::uint8_t>(pair);
        out[1] = static_cast<std::uint8_t>(pair >> 8);
#endif
        out += 2;
        marks ^= 0x0202u;
    } while (picked != 0);
    return out;
}

// The lowest `count` set bits of mask.
std::uint64_t lowest_bits(std::uint64_t mask, std::size_t count)
{
    if (count >= 64 || static_cast<std::size_t>(__builtin_popcountll(mask)) <= count)
        return mask;
    std::uint64_t rest = mask;
    for (; count > 0 && rest != 0; --count)
        rest &= rest - 1;
    return mask ^ rest;
}

} // namespace

void store::add_flip_masks(const flip_samples& at, const std::uint64_t* masks, std::size_t mask_count,
                           std::uint8_t first_level)
{
    // Only the masks that cover samples, the last one cut to them.
    const std::size_t covered = (at.size() + 63) / 64;
    mask_count = std::min(mask_count, covered);
    const std::uint64_t last_mask =
        mask_count < covered || at.size() % 64 == 0 ? ~std::uint64_t{0} : (std::uint64_t{1} << (at.size() % 64)) - 1;
    const std::uint64_t* const samples = at.samples();
    const std::uint64_t* const end = masks + mask_count;
    const std::uint64_t* word = std::find_if(masks, end, [](std::uint64_t mask) { return mask != 0; });
    if (word == end)
        return;
    std::lock_guard<std::mutex> lock(mutex_);
    if (empty_.load(std::memory_order_relaxed)) {
        // The level before the first transition; an empty store's only chunk
        // is empty, so it fits.
        newest_->bytes[newest_->used++] = static_cast<std::uint8_t>(((first_level & 1) ^ 1) << 1);
        ++size_;
        empty_.store(false, std::memory_order_release);
    }
    std::uint8_t* out = newest_->bytes.data() + newest_->used;
    const std::uint8_t* limit = newest_->bytes.data() + chunk_bytes;
    std::uint64_t start = newest_start_;
    std::int64_t last_sample = last_sample_;
    auto level = static_cast<std::uint8_t>(first_level & 1);
    for (; word != end; ++word) {
        const std::uint64_t mask = word + 1 == end ? *word & last_mask : *word;
        if (mask == 0)
            continue;
        const std::uint64_t* const block = samples + 64 * (word - masks);
        const std::uint16_t* const codes = at.codes() + 64 * (word - masks);
        // As many flips as surely fit in the newest chunk, taking each as
        // wide as the widest, go without a test of the room or the width
        // per flip. The next one then opens a chunk or straddles the end of
        // the newest one the careful way, and the rest of the block goes on
        // quickly. A block out of order is appended the careful way whole.
        std::uint64_t rest = mask;
        bool careful = false;
        while (rest != 0) {
            const std::uint64_t lowest_sample = block[__builtin_ctzll(rest)];
            const std::uint64_t widest_sample = block[63 - __builtin_clzll(rest)];
            careful = careful || lowest_sample < start || widest_sample < lowest_sample;
            if (!careful) {
                const std::uint64_t widest = widest_sample - start;
                const auto room = static_cast<std::size_t>(limit - out);
                std::uint64_t fast = lowest_bits(rest, room / std::size_t(slices_of(widest)));
                if (fast != 0 && at.ascending() && widest < 64 * 64) {
                    // Ascending: every offset lies between the lowest and
                    // the widest. Those under 64 (the start of a chunk)
                    // take one slice.
                    for (std::uint64_t offset; fast != 0 && (offset = block[__builtin_ctzll(fast)] - start) < 64;) {
                        *out++ = static_cast<std::uint8_t>((offset << 2) | (level << 1));
                        level ^= 1;
                        last_sample = static_cast<std::int64_t>(offset + start);
                        rest &= rest - 1;
                        fast &= fast - 1;
                    }
                    if (fast != 0) {
                        out = put_coded(out, codes, fast, start, level);
                        rest ^= fast;
                        level ^= static_cast<std::uint8_t>(__builtin_popcountll(fast) & 1);
                        last_sample = static_cast<std::int64_t>(block[63 - __builtin_clzll(fast)]);
                    }
                } else if (fast != 0) {
                    std::uint8_t* const written =
                        put_picked(out, block, fast, start, lowest_sample - start, widest, level);
                    careful = written == nullptr;
                    if (!careful) {
                        out = written;
                        rest ^= fast;
                        level ^= static_cast<std::uint8_t>(__builtin_popcountll(fast) & 1);
                        last_sample = static_cast<std::int64_t>(block[63 - __builtin_clzll(fast)]);
                    }
                }
                if (rest == 0)
                    break;
            }
            const std::uint64_t taken = careful ? rest : rest & (~rest + 1);
            rest ^= taken;
            std::uint64_t listed[64];
            std::size_t n = 0;
            for (std::uint64_t each = taken; each != 0; each &= each - 1)
                listed[n++] = block[__builtin_ctzll(each)];
            newest_->used = static_cast<std::uint32_t>(out - newest_->bytes.data());
            size_ = static_cast<std::int64_t>((chunks_.size() - 1) * chunk_bytes + newest_->used);
            last_sample_ = last_sample;
            level_ = static_cast<std::uint8_t>(level ^ 1);
            append_locked(flips{listed, level}, n);
            out = newest_->bytes.data() + newest_->used;
            limit = newest_->bytes.data() + chunk_bytes;
            start = newest_start_;
            last_sample = last_sample_;
            level ^= static_cast<std::uint8_t>(n & 1);
        }
    }
    newest_->used = static_cast<std::uint32_t>(out - newest_->bytes.data());
    size_ = static_cast<std::int64_t>((chunks_.size() - 1) * chunk_bytes + newest_->used);
    last_sample_ = last_sample;
    level_ = static_cast<std::uint8_t>(level ^ 1);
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
        VEL_ASSERT(sample >= start);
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
        chunks_.swap(fresh);
        slabs_.swap(memory);
        newest_ = chunks_.back();
        newest_start_ = 0;
        size_ = 0;
        last_sample_ = 0;
        rescaled_.store(false);
        empty_.store(true);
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
    std::lock_guard<std::mutex> lock(mutex_);
    stream << store_stream_version << static_cast<qint64>(chunks_.size());
    for (const auto& piece : chunks_) {
        stream << chunk_marker << static_cast<qint64>(piece->start_sample)
               << static_cast<qint64>(piece->used);
        stream.writeRawData(reinterpret_cast<const char*>(piece->bytes.data()),
                            static_cast<int>(piece->used));
    }
    stream << static_cast<qint64>(last_sample_);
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

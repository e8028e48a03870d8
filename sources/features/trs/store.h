#pragma once

#include "features/trs/chunk_slabs.h"
#include "features/trs/flip_samples.h"
#include "features/trs/tr.h"

#include <QDataStream>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <shared_mutex>
#include <vector>

namespace trs {

class iterator;
class resizer;

// One transition handed to store::add_batch.
struct transition
{
    std::uint64_t sample;
    std::uint8_t level;
};

// The transitions of one logic channel, append only. Each transition is coded as
// its offset from the start of the chunk that is newest when it is appended, in
// 6-bit groups (least significant first), each slice carrying the new level in
// bit 1 and a continuation flag in bit 0. The first slice is a bare level byte
// that gives the level before the first transition.
//
// Two locks: the data mutex, taken briefly by every append and every decode,
// and the iteration lock, held shared by an iterator for a whole step and
// exclusively by whatever empties or replaces the content. A step thus never
// sees a store half emptied or replaced, while the capture can append between
// the decodes of a long step.
class store
{
public:
    store();
    store(const store& other);
    store& operator=(const store& other);
    ~store();

    // Appends a transition. Samples may step back only within the newest
    // chunk: one before its start cannot be coded and is refused with
    // std::invalid_argument, the store left as it was.
    void add(std::uint64_t sample, int level);
    // Appends the transitions in order under one lock, leaving the store byte
    // for byte as `add` of each in turn would. A writer with many transitions
    // (the capture) uses it so that readers and the allocator are met once per
    // batch, not once per transition. As `add` does, it refuses a transition
    // before the newest chunk with std::invalid_argument: the transitions
    // before that one stay, it and the rest are not written. So do add_flips
    // and add_flip_masks.
    void add_batch(const transition* transitions, std::size_t count);
    // As add_batch for transitions that each flip the level: transition k
    // goes to first_level when k is even, to the other level when k is odd.
    // The capture stages its changes this way, in half the memory.
    void add_flips(const std::uint64_t* samples, std::size_t count, std::uint8_t first_level);
    // As add_flips for the samples picked by bit masks, 64 samples a mask:
    // bit i of masks[w] set puts a transition at sample 64 * w + i of `at`;
    // bits beyond its samples are ignored. The capture marks each channel's
    // changes over its records this way and hands them over under one lock,
    // written straight into the chunks without a staged copy.
    void add_flip_masks(const flip_samples& at, const std::uint64_t* masks, std::size_t mask_count,
                        std::uint8_t first_level);
    // Moves the end of the channel's data; on an empty store it writes the bare
    // level byte, otherwise nothing.
    void set_end(std::int64_t sample, std::uint8_t level);
    void clear();
    // As clear, for a store about to be filled again (the next capture): the
    // chunk memory is kept and filled first, instead of being freed and then
    // asked for and faulted in anew. drop_spare_memory frees what was not
    // filled again, and the committed room beyond the newest chunk when it
    // exceeds a quarter of the chunks filled.
    void clear_for_refill();
    void drop_spare_memory();
    // Bytes kept by clear_for_refill and not filled again yet.
    std::uint64_t spare_bytes() const;
    // Bytes of chunk memory in use: the chunks made and the room made ready
    // for the next ones (spares not counted).
    std::uint64_t held_bytes() const;
    // Exchanges the whole content (chunks, flags, end) with another store.
    void swap_contents(store& other);

    std::int64_t get_last_sample() const;
    tr get_end_state() const;
    std::uint8_t get_byte(std::uint32_t chunk_index, std::uint32_t offset) const;
    std::uint64_t get_chunk_start(std::uint32_t chunk_index) const;
    bool is_empty() const { return empty_.load(std::memory_order_acquire); }
    std::uint64_t size_bytes() const;

    // A number no other store of the process has had or will have, the
    // store's own (a copy or an assignment does not take it): what a table
    // of the stores' writers is keyed by, so that a store made later at the
    // address of a freed one inherits nothing of it.
    std::uint64_t identity() const { return identity_; }

    bool is_rescaled() const { return rescaled_.load(std::memory_order_acquire); }
    void set_rescaled(bool rescaled) { rescaled_.store(rescaled, std::memory_order_release); }

    // Writes what the store holds when the call begins. The stream is written
    // in slices, each copied under the locks and written without them, so an
    // append, a reader or the GUI never waits for the stream (a full pipe, a
    // slow disk). A store emptied or replaced meanwhile throws
    // std::runtime_error, its block left incomplete.
    void save(QDataStream& stream) const;
    // Reads a whole block first and replaces the content only when it is sound
    // (sizes, counts and the coded slices themselves); a bad block throws
    // std::runtime_error and leaves the store as it was. The end level is that
    // of the last transition.
    void load(QDataStream& stream);

private:
    friend class iterator;
    friend class iterator_batch;
    friend class resizer;

    // Chunk pointers in order; the chunks live in slabs_.
    using chunk_list = std::vector<chunk*>;

    // Everything below runs with the data mutex held. A transition is written
    // whole or not at all: when memory runs out, every transition before it
    // stays readable.
    template <typename Source>
    void append_locked(const Source& source, std::size_t count);
    // The slices of a transition that may not fit in the newest chunk: those
    // that do not continue in a fresh chunk starting at the transition's sample.
    void write_straddling(std::uint64_t sample, std::uint64_t offset, std::uint8_t level_bit);
    // append_locked of transitions that flip the level, first to first_level.
    void append_flips_locked(const std::uint64_t* samples, std::size_t count, std::uint8_t first_level);
    // Makes sure the next open_chunk cannot fail.
    void prepare_chunk();
    void open_chunk(std::uint64_t start_sample);
    void write_slice(std::uint64_t sample, std::uint8_t slice)
    {
        if (newest_->used == chunk_bytes)
            open_chunk(sample);
        newest_->bytes[newest_->used++] = slice;
        ++size_;
    }
    void copy_from(const store& other);
    void clear_keeping(bool keep_memory);
    // Copies the chunks [first, first + count) as the stream carries them,
    // the last one only up to `last_used` bytes; throws when the content was
    // replaced since `generation`.
    QByteArray saved_slice(std::uint64_t generation, std::size_t first, std::size_t count,
                           std::uint32_t last_used, bool ends, QDataStream::ByteOrder order) const;

    const std::uint64_t identity_;
    std::atomic<bool> rescaled_{false};
    mutable std::shared_mutex iteration_mutex_;
    mutable std::mutex mutex_;
    chunk_list chunks_;
    chunk_slabs slabs_;
    chunk* newest_ = nullptr;
    std::uint64_t newest_start_ = 0;
    std::int64_t last_sample_ = 0;
    std::uint8_t level_ = 0;
    std::atomic<bool> empty_{true};
    std::int64_t size_ = 0;
    // Counts the times the content was emptied or replaced (under both
    // locks): a sliced save tells by it that its chunks are gone.
    std::uint64_t generation_ = 0;
};

QDataStream& operator<<(QDataStream& stream, const store& channel);
QDataStream& operator>>(QDataStream& stream, store& channel);

} // namespace trs

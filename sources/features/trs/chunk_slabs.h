#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace trs {

constexpr std::uint32_t chunk_bytes = 500;

// A piece of a channel's coded slices. Every chunk but the newest holds exactly
// chunk_bytes bytes, so slice i of a store lies in chunk i / 500 at offset i % 500.
struct chunk
{
    explicit chunk(std::uint64_t start) : start_sample(start) {}

    std::uint64_t start_sample;
    std::uint32_t used = 0;
    std::array<std::uint8_t, chunk_bytes> bytes;
};

// The memory behind a store's chunks. Chunks are carved from slabs that grow
// with the store (each slab as large as the chunks made so far), so a busy
// channel asks the allocator once per many chunks instead of once per chunk,
// while an idle one keeps a single chunk; their pages are touched only as
// chunks are opened. A store that holds most_chunks_per_slab chunks (128 KB)
// is busy: from then on it gets large slabs (large_slab_chunks, one huge page
// where the system offers them), mapped and committed when made, so that
// filling them costs no page fault. trim_tail gives back the committed room
// the newest large slab did not fill, when it is large beside the store.
class chunk_slabs
{
public:
    static constexpr std::size_t most_chunks_per_slab = 256;
    // 2 MB: one huge page.
    static constexpr std::size_t large_slab_chunks = 4096;

    chunk_slabs() = default;
    chunk_slabs(const chunk_slabs&) = delete;
    chunk_slabs& operator=(const chunk_slabs&) = delete;

    // Makes sure the next `make` needs no allocation; chunks_made is how many
    // chunks the store holds, which sizes a new slab. Throws std::bad_alloc.
    void prepare(std::size_t chunks_made);
    // A new chunk at start_sample. Throws std::bad_alloc (only when not prepared).
    chunk* make(std::uint64_t start_sample, std::size_t chunks_made);
    bool prepared() const { return left_ > 0; }

    // Frees every slab: the chunks made so far go with them.
    void release() noexcept;
    // Takes the other's slabs (its chunks given up) as spares: new chunks are
    // made in them, in their order, before any slab is asked for. Memory a
    // store filled once is so filled again without being faulted in anew.
    void keep_as_spares(chunk_slabs& other) noexcept;
    // Frees the spares not used again.
    void drop_spares() noexcept { spares_.clear(); }
    std::size_t spare_chunks() const noexcept;
    // Keeps the first `kept` chunks made (at least one) and frees the slabs
    // beyond them; the next `make` continues right after the kept ones.
    void keep_first(std::size_t kept) noexcept;
    void swap(chunk_slabs& other) noexcept;
    // Frees the whole pages of the newest slab beyond the chunks made in it,
    // when it is a large one and that room exceeds a quarter of all chunks
    // made: what a store holds once filled then exceeds its chunks by at
    // most that quarter or less than a page. Later chunks go on in new slabs.
    void trim_tail() noexcept;
    // Chunks the slabs in use hold, made or not (spares not counted).
    std::size_t held_chunks() const noexcept;

private:
    // A slab owns its memory: from operator new, or mapped when large.
    class slab
    {
    public:
        slab(chunk* memory, std::size_t count, bool mapped) noexcept
            : memory_(memory), count_(count), mapped_(mapped)
        {
        }
        slab(slab&& other) noexcept;
        slab& operator=(slab&& other) noexcept;
        ~slab();

        chunk* memory() const noexcept { return memory_; }
        std::size_t count() const noexcept { return count_; }
        bool mapped() const noexcept { return mapped_; }
        // Unmaps the chunks from `kept` on (a mapped slab; kept on a page edge).
        void shrink(std::size_t kept) noexcept;

    private:
        void free() noexcept;

        chunk* memory_;
        std::size_t count_;
        bool mapped_;
    };

    static slab make_large();

    // Chunks are made in order, each slab filled before the next is taken:
    // chunk k lies at position k of the slabs laid end to end.
    std::vector<slab> slabs_;
    // Taken from the back.
    std::vector<slab> spares_;
    chunk* next_ = nullptr;
    std::size_t left_ = 0;
};

} // namespace trs

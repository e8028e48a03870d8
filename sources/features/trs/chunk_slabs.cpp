#include "features/trs/chunk_slabs.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <new>
#include <type_traits>
#include <utility>

#include <sys/mman.h>
#include <unistd.h>

namespace trs {

namespace {

// Commits the whole pages of a block in one call instead of one page fault
// each as they are first written: on a virtual machine a fault costs about
// twice as much as a page committed this way, and a busy channel's capture
// otherwise spends most of its time in them. Best effort: where the kernel
// cannot, the pages fault in as before.
void commit_pages(void* block, std::size_t bytes) noexcept
{
#ifdef MADV_POPULATE_WRITE
    static const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto start = reinterpret_cast<std::uintptr_t>(block);
    const std::uintptr_t begin = (start + page - 1) & ~(page - 1);
    const std::uintptr_t end = (start + bytes) & ~(page - 1);
    if (end > begin)
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
#else
    (void)block;
    (void)bytes;
#endif
}

} // namespace

// Chunks are never destroyed one by one: a slab is freed as raw memory.
static_assert(std::is_trivially_destructible_v<chunk>, "chunks are freed with their slab");

void chunk_slabs::free_slab::operator()(chunk* slab) const noexcept
{
    ::operator delete(static_cast<void*>(slab));
}

void chunk_slabs::prepare(std::size_t chunks_made)
{
    if (left_ > 0)
        return;
    slabs_.reserve(slabs_.size() + 1);
    if (!spares_.empty()) {
        slabs_.push_back(std::move(spares_.back()));
        spares_.pop_back();
        next_ = slabs_.back().memory.get();
        left_ = slabs_.back().count;
        return;
    }
    const std::size_t count = std::clamp<std::size_t>(chunks_made, 1, most_chunks_per_slab);
    // Raw memory: nothing is written until a chunk is opened in it. A slab of
    // the largest size belongs to a busy channel, which fills it soon: its
    // pages are committed at once.
    std::unique_ptr<chunk, free_slab> memory(static_cast<chunk*>(::operator new(count * sizeof(chunk))));
    if (count == most_chunks_per_slab)
        commit_pages(memory.get(), count * sizeof(chunk));
    next_ = memory.get();
    left_ = count;
    slabs_.push_back(slab{std::move(memory), count});
}

chunk* chunk_slabs::make(std::uint64_t start_sample, std::size_t chunks_made)
{
    prepare(chunks_made);
    chunk* made = new (next_) chunk(start_sample);
    ++next_;
    --left_;
    return made;
}

void chunk_slabs::release() noexcept
{
    slabs_.clear();
    spares_.clear();
    next_ = nullptr;
    left_ = 0;
}

void chunk_slabs::keep_first(std::size_t kept) noexcept
{
    std::size_t before = 0;
    for (std::size_t i = 0; i < slabs_.size(); ++i) {
        const std::size_t count = slabs_[i].count;
        if (kept <= before + count) {
            next_ = slabs_[i].memory.get() + (kept - before);
            left_ = count - (kept - before);
            slabs_.erase(slabs_.begin() + static_cast<std::ptrdiff_t>(i) + 1, slabs_.end());
            spares_.clear();
            return;
        }
        before += count;
    }
}

void chunk_slabs::keep_as_spares(chunk_slabs& other) noexcept
{
    try {
        // Used from the back: this one's spares, then the other's slabs in
        // their order, then the other's spares.
        std::vector<slab> kept;
        kept.reserve(spares_.size() + other.slabs_.size() + other.spares_.size());
        std::move(other.spares_.begin(), other.spares_.end(), std::back_inserter(kept));
        std::move(other.slabs_.rbegin(), other.slabs_.rend(), std::back_inserter(kept));
        std::move(spares_.begin(), spares_.end(), std::back_inserter(kept));
        spares_.swap(kept);
    } catch (const std::bad_alloc&) {
        // No room to list them: the other's memory is freed instead.
    }
    other.release();
}

std::size_t chunk_slabs::spare_chunks() const noexcept
{
    std::size_t count = 0;
    for (const slab& each : spares_)
        count += each.count;
    return count;
}

void chunk_slabs::swap(chunk_slabs& other) noexcept
{
    slabs_.swap(other.slabs_);
    spares_.swap(other.spares_);
    std::swap(next_, other.next_);
    std::swap(left_, other.left_);
}

} // namespace trs

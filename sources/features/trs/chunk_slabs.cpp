#include "features/trs/chunk_slabs.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <cstddef>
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

std::size_t page_bytes() noexcept
{
    static const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    return page;
}

} // namespace

// Chunks are never destroyed one by one: a slab is freed as raw memory.
static_assert(std::is_trivially_destructible_v<chunk>, "chunks are freed with their slab");
// Whole chunks fill whole pages, so a large slab can give back its tail.
static_assert(sizeof(chunk) == 512, "a chunk is 512 bytes");

chunk_slabs::slab::slab(slab&& other) noexcept
    : memory_(std::exchange(other.memory_, nullptr)), count_(std::exchange(other.count_, 0)),
      mapped_(other.mapped_)
{
}

chunk_slabs::slab& chunk_slabs::slab::operator=(slab&& other) noexcept
{
    if (this != &other) {
        free();
        memory_ = std::exchange(other.memory_, nullptr);
        count_ = std::exchange(other.count_, 0);
        mapped_ = other.mapped_;
    }
    return *this;
}

chunk_slabs::slab::~slab()
{
    free();
}

void chunk_slabs::slab::free() noexcept
{
    if (memory_ == nullptr)
        return;
    if (mapped_)
        munmap(memory_, count_ * sizeof(chunk));
    else
        ::operator delete(static_cast<void*>(memory_));
    memory_ = nullptr;
}

void chunk_slabs::slab::shrink(std::size_t kept) noexcept
{
    if (!mapped_ || kept >= count_)
        return;
    munmap(memory_ + kept, (count_ - kept) * sizeof(chunk));
    count_ = kept;
    if (count_ == 0)
        memory_ = nullptr;
}

chunk_slabs::slab chunk_slabs::make_large()
{
    // Mapped with room to align it on its own size, the edges given back:
    // an aligned block of 2 MB can be one huge page.
    constexpr std::size_t bytes = large_slab_chunks * sizeof(chunk);
    void* const mapped = mmap(nullptr, 2 * bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        throw std::bad_alloc();
    const auto start = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t aligned = (start + bytes - 1) & ~std::uintptr_t(bytes - 1);
    if (aligned > start)
        munmap(mapped, aligned - start);
    if (start + 2 * bytes > aligned + bytes)
        munmap(reinterpret_cast<void*>(aligned + bytes), start + 2 * bytes - (aligned + bytes));
    auto* const memory = reinterpret_cast<chunk*>(aligned);
#ifdef MADV_HUGEPAGE
    // Best effort: without huge pages the block is committed page by page.
    madvise(memory, bytes, MADV_HUGEPAGE);
#endif
    commit_pages(memory, bytes);
    return slab(memory, large_slab_chunks, true);
}

void chunk_slabs::prepare(std::size_t chunks_made)
{
    if (left_ > 0)
        return;
    slabs_.reserve(slabs_.size() + 1);
    if (!spares_.empty()) {
        slabs_.push_back(std::move(spares_.back()));
        spares_.pop_back();
        next_ = slabs_.back().memory();
        left_ = slabs_.back().count();
        return;
    }
    if (chunks_made >= most_chunks_per_slab) {
        // A busy store: it fills a large slab soon, and its pages are
        // committed at once, in huge pages where the system has them.
        slabs_.push_back(make_large());
    } else {
        // Raw memory: nothing is written until a chunk is opened in it. A
        // store that made 32 chunks or more (16 KB) is likely to fill as
        // many again: its pages are committed in one call.
        const std::size_t count = std::clamp<std::size_t>(chunks_made, 1, most_chunks_per_slab);
        slabs_.emplace_back(static_cast<chunk*>(::operator new(count * sizeof(chunk))), count, false);
        if (count >= 32)
            commit_pages(slabs_.back().memory(), count * sizeof(chunk));
    }
    next_ = slabs_.back().memory();
    left_ = slabs_.back().count();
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
        const std::size_t count = slabs_[i].count();
        if (kept <= before + count) {
            next_ = slabs_[i].memory() + (kept - before);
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
        count += each.count();
    return count;
}

std::size_t chunk_slabs::held_chunks() const noexcept
{
    std::size_t count = 0;
    for (const slab& each : slabs_)
        count += each.count();
    return count;
}

void chunk_slabs::swap(chunk_slabs& other) noexcept
{
    slabs_.swap(other.slabs_);
    spares_.swap(other.spares_);
    std::swap(next_, other.next_);
    std::swap(left_, other.left_);
}

void chunk_slabs::trim_tail() noexcept
{
    if (slabs_.empty() || !slabs_.back().mapped() || page_bytes() % sizeof(chunk) != 0)
        return;
    // Room up to a quarter of the chunks made stays: a large store keeps it
    // for its next fill, instead of giving it back and committing it anew
    // on every capture.
    const std::size_t made_in_all = held_chunks() - left_;
    if (left_ <= made_in_all / 4)
        return;
    const std::size_t per_page = page_bytes() / sizeof(chunk);
    const std::size_t made = slabs_.back().count() - left_;
    const std::size_t kept = (made + per_page - 1) / per_page * per_page;
    if (kept >= slabs_.back().count())
        return;
    slabs_.back().shrink(kept);
    left_ = kept - made;
    if (kept == 0) {
        slabs_.pop_back();
        next_ = nullptr;
    }
}

} // namespace trs

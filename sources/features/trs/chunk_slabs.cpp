#include "features/trs/chunk_slabs.h"

#include <algorithm>
#include <new>
#include <type_traits>
#include <utility>

namespace trs {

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
    const std::size_t count = std::clamp<std::size_t>(chunks_made, 1, most_chunks_per_slab);
    slabs_.reserve(slabs_.size() + 1);
    // Raw memory: nothing is written until a chunk is opened in it.
    std::unique_ptr<chunk, free_slab> memory(static_cast<chunk*>(::operator new(count * sizeof(chunk))));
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
            return;
        }
        before += count;
    }
}

void chunk_slabs::swap(chunk_slabs& other) noexcept
{
    slabs_.swap(other.slabs_);
    std::swap(next_, other.next_);
    std::swap(left_, other.left_);
}

} // namespace trs

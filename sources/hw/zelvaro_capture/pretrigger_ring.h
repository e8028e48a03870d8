#pragma once

#include "vel_cpp/utils/vel_assert.h"

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>

namespace hw {

// The pre-trigger history of a capture group: a fixed-capacity ring keeping
// the most recent records. One slot always stays free, so it holds at most
// capacity - 1 records; a push into a full ring drops the oldest.
//
// The storage is an anonymous mapping of zero pages that the system commits
// only when a capture first writes them, so an idle workspace costs address
// space, not memory. It is mapped directly rather than through the heap: a
// heap under a memory checker prepares shadow state for the whole block on
// every allocation and release, which made each workspace's construction and
// destruction cost several hundred milliseconds of page faults. A real
// shortage still fails here with std::bad_alloc, which lets the sink retry
// with a smaller history.
// No lock: only the thread feeding the capture group touches it.
template <typename T>
class pretrigger_ring
{
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>,
                  "records are copied into raw storage");

public:
    explicit pretrigger_ring(std::uint64_t capacity) : capacity_(capacity)
    {
        if (capacity_ == 0)
            return;
        // The mapping would refuse such a size too; checking first keeps the
        // byte count from overflowing.
        if (capacity_ > PTRDIFF_MAX / sizeof(T))
            throw std::bad_alloc();
        const std::size_t bytes = static_cast<std::size_t>(capacity_ * sizeof(T));
        void* block = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (block == MAP_FAILED)
            throw std::bad_alloc();
        data_ = std::unique_ptr<T, unmap_deleter>(static_cast<T*>(block), unmap_deleter{bytes});
    }

    pretrigger_ring(const pretrigger_ring&) = delete;
    pretrigger_ring& operator=(const pretrigger_ring&) = delete;

    std::uint64_t capacity() const { return capacity_; }
    std::uint64_t size() const { return head_ >= tail_ ? head_ - tail_ : head_ + capacity_ - tail_; }
    bool empty() const { return head_ == tail_; }

    void push(const T& value)
    {
        if (capacity_ == 0)
            return;
        new (data_.get() + head_) T(value);
        head_ = next(head_);
        if (head_ == tail_)
            tail_ = next(tail_);
    }

    // Record i, the oldest being 0.
    T& at(std::uint64_t i)
    {
        VEL_ASSERT(i < size());
        return data_.get()[slot(i)];
    }
    const T& at(std::uint64_t i) const
    {
        VEL_ASSERT(i < size());
        return data_.get()[slot(i)];
    }

    // Forgets the records; the pages already written stay committed for the
    // next capture.
    void clear()
    {
        head_ = 0;
        tail_ = 0;
    }

private:
    struct unmap_deleter
    {
        std::size_t bytes = 0;
        void operator()(T* p) const { ::munmap(p, bytes); }
    };

    std::uint64_t next(std::uint64_t slot_index) const
    {
        return slot_index + 1 >= capacity_ ? 0 : slot_index + 1;
    }
    std::uint64_t slot(std::uint64_t i) const
    {
        const std::uint64_t s = tail_ + i;
        return s >= capacity_ ? s - capacity_ : s;
    }

    std::unique_ptr<T, unmap_deleter> data_;
    std::uint64_t capacity_;
    std::uint64_t head_ = 0;
    std::uint64_t tail_ = 0;
};

} // namespace hw

#pragma once

#include "vel_cpp/utils/vel_assert.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <type_traits>

namespace hw {

// The pre-trigger history of a capture group: a fixed-capacity ring keeping
// the most recent records. One slot always stays free, so it holds at most
// capacity - 1 records; a push into a full ring drops the oldest.
//
// The storage comes from calloc: a block this large is mapped as zero pages
// that the system commits only when a capture first writes them, so an idle
// workspace costs address space, not memory. A real shortage still fails here
// with std::bad_alloc, which lets the sink retry with a smaller history.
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
        // calloc would refuse such a size too; checking first keeps the
        // request within what the allocator can be asked for at all.
        if (capacity_ > PTRDIFF_MAX / sizeof(T))
            throw std::bad_alloc();
        data_.reset(static_cast<T*>(std::calloc(capacity_, sizeof(T))));
        if (!data_)
            throw std::bad_alloc();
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
    struct free_deleter
    {
        void operator()(T* p) const { std::free(p); }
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

    std::unique_ptr<T, free_deleter> data_;
    std::uint64_t capacity_;
    std::uint64_t head_ = 0;
    std::uint64_t tail_ = 0;
};

} // namespace hw

#pragma once

#include "vel_cpp/utils/vel_assert.h"

#include <cstdint>
#include <vector>

namespace vel {

// Fixed-capacity ring keeping the most recent elements (a capture group's
// pre-trigger history). One slot always stays free, so it holds at most
// capacity - 1 elements; a push into a full ring drops the oldest.
// No lock: only the thread feeding its capture group touches it.
template <typename T>
class cvbuffer
{
public:
    explicit cvbuffer(std::uint64_t capacity) : data_(capacity), capacity_(capacity) {}

    void push(const T& value)
    {
        const std::uint64_t next = head_ + 1 >= capacity_ ? 0 : head_ + 1;
        data_.at(head_) = value;
        head_ = next;
        if (head_ == tail_)
            tail_ = tail_ + 1 >= capacity_ ? 0 : tail_ + 1;
    }

    std::uint64_t size() const { return head_ >= tail_ ? head_ - tail_ : head_ + capacity_ - tail_; }
    bool empty() const { return head_ == tail_; }

    // Element i, the oldest being 0.
    T& at(std::uint64_t i)
    {
        VEL_ASSERT(i < size());
        return data_.at((tail_ + i) % capacity_);
    }
    const T& at(std::uint64_t i) const
    {
        VEL_ASSERT(i < size());
        return data_.at((tail_ + i) % capacity_);
    }

    // The slots keep their old contents; the next push lands in slot 0.
    void clear()
    {
        head_ = 0;
        tail_ = 0;
    }

private:
    std::vector<T> data_;
    std::uint64_t head_ = 0;
    std::uint64_t tail_ = 0;
    std::uint64_t capacity_;
};

} // namespace vel

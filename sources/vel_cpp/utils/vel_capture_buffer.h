#pragma once

#include <utility>
#include <vector>

namespace vel {

// Two record vectors: the producer appends to the fill side while the
// consumer reads the drain side; swap hands a full chunk over. Storage is
// kept across swaps and resets, so a running capture stops allocating.
template <typename T>
class capture_buffer
{
public:
    capture_buffer() = default;
    capture_buffer(const capture_buffer&) = delete;
    capture_buffer& operator=(const capture_buffer&) = delete;

    std::vector<T>* fill_side() { return fill_; }
    std::vector<T>* drain_side() { return drain_; }

    void swap() { std::swap(fill_, drain_); }

    void reset()
    {
        first_.clear();
        second_.clear();
    }

private:
    std::vector<T> first_;
    std::vector<T> second_;
    std::vector<T>* fill_ = &first_;
    std::vector<T>* drain_ = &second_;
};

} // namespace vel

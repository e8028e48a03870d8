#pragma once

#include "vel_cpp/utils/serdes.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace hw {

// Reads a stored record's byte form field by field from a position; any
// shortfall or unexpected value throws std::runtime_error("invalid stream").
// The caller reads into a copy and takes it, and the end index, only when
// the whole record was read.
class byte_form_reader
{
public:
    byte_form_reader(const std::vector<std::uint8_t>& data, std::size_t index) : data_(data), index_(index) {}

    template <typename T>
    T next()
    {
        T value{};
        if (index_ > data_.size() || data_.size() - index_ < sizeof(T)) {
            throw std::runtime_error("invalid stream");
        }
        serdes::deserialize(data_, index_, value);
        return value;
    }

    void expect(std::uint8_t wanted)
    {
        if (next<std::uint8_t>() != wanted) {
            throw std::runtime_error("invalid stream");
        }
    }

    std::size_t index() const { return index_; }

private:
    const std::vector<std::uint8_t>& data_;
    std::size_t index_;
};

} // namespace hw

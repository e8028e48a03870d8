#pragma once

#include <cstddef>
#include <cstdint>

namespace trs::slice_coding {

// Slices a transition's offset from its chunk start takes: 6 bits each.
inline std::ptrdiff_t slices_of(std::uint64_t offset)
{
    return offset < 64 ? 1 : (64 - __builtin_clzll(offset) + 5) / 6;
}

// The slices of one transition, when they all fit in the newest chunk.
inline std::uint8_t* put_slices(std::uint8_t* out, std::uint64_t offset, std::uint8_t level_bit)
{
    while (offset > 63) {
        *out++ = static_cast<std::uint8_t>(((offset & 63) << 2) | level_bit | 1);
        offset >>= 6;
    }
    *out++ = static_cast<std::uint8_t>((offset << 2) | level_bit);
    return out;
}

} // namespace trs::slice_coding

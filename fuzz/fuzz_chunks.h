#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace zelvaro_fuzz {

// The bytes cut into chunks of 1 to max_chunk bytes, the sizes drawn from
// the seed: a reader fed these must end as it does fed the bytes at once.
inline std::vector<std::vector<std::uint8_t>> chunks(const std::uint8_t* data, std::size_t size,
                                                     std::uint8_t seed, std::size_t max_chunk)
{
    std::vector<std::vector<std::uint8_t>> out;
    std::minstd_rand lengths(seed + 1u);
    for (std::size_t at = 0; at < size;) {
        const std::size_t length = std::min<std::size_t>(size - at, lengths() % max_chunk + 1);
        out.emplace_back(data + at, data + at + length);
        at += length;
    }
    return out;
}

} // namespace zelvaro_fuzz

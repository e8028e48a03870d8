#include "features/trs/flip_samples.h"

#include <algorithm>

namespace trs {

void flip_samples::pad_block()
{
    const std::size_t block_end = (count_ + 63) / 64 * 64;
    std::fill(samples_.begin() + static_cast<std::ptrdiff_t>(count_),
              samples_.begin() + static_cast<std::ptrdiff_t>(block_end), ~std::uint64_t{0});
}

std::uint64_t* flip_samples::prepare(std::size_t count)
{
    if (samples_.size() < count) {
        // Whole blocks of 64: a writer may read the codes of a block's
        // samples eight at a time, and search its samples, beyond the last
        // sample held.
        samples_.resize((count + 63) / 64 * 64);
        codes_.resize((count + 63) / 64 * 64);
    }
    count_ = count;
    ascending_ = false;
    return samples_.data();
}

void flip_samples::seal(std::size_t written)
{
    count_ = std::min(count_, written);
    pad_block();
    const std::uint64_t* const samples = samples_.data();
    std::uint16_t* const codes = codes_.data();
    for (std::size_t i = 0; i < count_; ++i)
        codes[i] = code_of(samples[i]);
    ascending_ = std::is_sorted(samples, samples + count_);
}

flip_samples::fill flip_samples::prepare_coded(std::size_t count)
{
    std::uint64_t* const samples = prepare(count);
    return {samples, codes_.data()};
}

void flip_samples::seal_coded(std::size_t written)
{
    count_ = std::min(count_, written);
    pad_block();
    ascending_ = true;
}

} // namespace trs

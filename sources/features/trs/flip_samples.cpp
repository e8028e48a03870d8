#include "features/trs/flip_samples.h"

#include <algorithm>

namespace trs {

std::uint64_t* flip_samples::prepare(std::size_t count)
{
    if (samples_.size() < count) {
        samples_.resize(count);
        // Whole blocks of 64: a writer may read the codes of a block's
        // samples eight at a time, beyond the last sample held.
        codes_.resize((count + 63) / 64 * 64);
    }
    count_ = count;
    ascending_ = false;
    return samples_.data();
}

void flip_samples::seal(std::size_t written)
{
    count_ = std::min(count_, written);
    const std::uint64_t* const samples = samples_.data();
    std::uint16_t* const codes = codes_.data();
    for (std::size_t i = 0; i < count_; ++i)
        codes[i] = code_of(samples[i]);
    ascending_ = std::is_sorted(samples, samples + count_);
}

} // namespace trs

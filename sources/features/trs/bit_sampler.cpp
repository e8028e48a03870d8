#include "features/trs/bit_sampler.h"

#include <limits>
#include <stdexcept>

namespace trs {

bit_sampler::bit_sampler(const store* channel) : iterator_(channel) {}

void bit_sampler::init(std::int64_t start_sample, std::int64_t increment)
{
    if (increment < 1)
        throw std::invalid_argument("trs::bit_sampler: the increment must be at least 1");
    next_sample_ = start_sample;
    increment_ = increment;
    started_ = false;
}

std::uint8_t bit_sampler::next()
{
    const std::int64_t at = next_sample_;
    // Far past any capture the sampling point stays at the largest sample.
    if (__builtin_add_overflow(next_sample_, increment_, &next_sample_))
        next_sample_ = std::numeric_limits<std::int64_t>::max();
    if (!started_) {
        iterator_.reset(at, 10.0, 0);
        current_ = iterator_.previous();
        started_ = true;
    }
    // current_ is the first transition after `at` (its inverse level holds
    // there) or the last transition, whose level holds from then on.
    while (current_.sample <= at && !current_.last)
        current_ = iterator_.next();
    if (current_.sample > at)
        return static_cast<std::uint8_t>(current_.level ^ 1);
    return current_.level;
}

} // namespace trs

#pragma once

#include "features/trs/iterator.h"

#include <cstdint>

namespace trs {

// The level of one channel at evenly spaced samples, for protocol decoders.
class bit_sampler
{
public:
    explicit bit_sampler(const store* channel);

    // increment below 1 throws std::invalid_argument.
    void init(std::int64_t start_sample, std::int64_t increment);
    // The level in force at the next sampling sample, which then moves on by
    // the increment.
    std::uint8_t next();

private:
    iterator iterator_;
    tr current_;
    std::int64_t increment_ = 1;
    std::int64_t next_sample_ = 0;
    bool started_ = false;
};

} // namespace trs

#pragma once

#include "features/trs/store.h"

#include <cstdint>

namespace trs {

// Guesses a serial line's baud rate from the narrowest pulse among the first
// transitions of a channel, and the nearest standard rate.
class baudrate_estimator
{
public:
    baudrate_estimator(const store* channel, double sampling_period_s);

    std::uint32_t get_baudrate() const { return baudrate_; }
    std::uint32_t get_standard_baudrate() const { return standard_baudrate_; }

private:
    std::uint32_t baudrate_ = 1;
    std::uint32_t standard_baudrate_ = 1;
};

} // namespace trs

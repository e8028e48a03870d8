#include "hw/rm5/clock_divider.h"

#include "hw/exception.h"

namespace rm5 {

namespace {

// divided / f - 1 when it fits the divider byte and is at least lowest.
std::uint32_t divided_code(std::uint32_t divided, std::uint32_t f, std::uint32_t lowest)
{
    // divided / f above 256 (in exact arithmetic) needs a code over 8 bits.
    if (f == 0 || f > divided || std::uint64_t{f} * 256 < divided) {
        throw hw::exception(hw::HW_invalid_configration);
    }
    const std::uint32_t code = divided / f - 1;
    if (code < lowest) {
        throw hw::exception(hw::HW_invalid_configration);
    }
    return code;
}

} // namespace

std::uint32_t clock_divider::compute_divider()
{
    std::uint32_t code = 0;
    if (alt_clock == 0) {
        code = divided_code(base_clock, frequency, 0);
    } else if (frequency == base_clock) {
        code = 0;
    } else if (frequency == alt_clock) {
        code = 1;
    } else {
        code = divided_code(alt_clock, frequency, 2);
    }
    divider = static_cast<std::uint8_t>(code);
    return code;
}

bool operator==(const clock_divider& a, const clock_divider& b)
{
    return a.divider == b.divider && a.frequency == b.frequency && a.base_clock == b.base_clock &&
           a.alt_clock == b.alt_clock;
}

} // namespace rm5

/*
 * Turns a wanted frequency into an 8-bit divider code, checks dividers read from outside against
 * their device's clocks, and converts a divider to and from bytes. The checks rest on
 * compute_divider, which reports an impossible frequency by throwing; divides_into turns that into
 * a plain false.
 */
#include "hw/clock_divider.h"

#include "hw/byte_form_reader.h"
#include "hw/exception.h"
#include "vel_cpp/utils/serdes.h"

namespace hw {

namespace {

// divided / f - 1 when it fits the divider byte and is at least lowest.
std::uint32_t clock_divided_code(std::uint32_t divided, std::uint32_t f, std::uint32_t lowest)
{
    // The code is the integer quotient less one: it fits 8 bits while that
    // quotient is at most 256, that is while divided < 257 * f.
    if (f == 0 || f > divided || std::uint64_t{f} * 257 <= divided) {
        // An f above divided would give quotient 0, and subtracting one would wrap the unsigned
        // code. The product is taken in 64 bits because f * 257 can pass 32.
        throw hw::exception(hw::HW_invalid_configration);
    }
    // The division rounds down: 1000 / 300 gives 3, so code 2.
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
        code = clock_divided_code(base_clock, frequency, 0);
    } else if (frequency == base_clock) {
        code = 0;
    } else if (frequency == alt_clock) {
        code = 1;
    } else {
        // Codes 0 and 1 select the clocks themselves, so the quotient must be at least 3: with
        // 800, frequency 100 gives code 7, while 400 gives 1 and throws.
        code = clock_divided_code(alt_clock, frequency, 2);
    }
    divider = static_cast<std::uint8_t>(code);
    return code;
}

bool operator==(const clock_divider& a, const clock_divider& b)
{
    return a.divider == b.divider && a.frequency == b.frequency && a.base_clock == b.base_clock &&
           a.alt_clock == b.alt_clock;
}

bool runs_from(const clock_divider& divider, std::uint32_t base, std::uint32_t alt)
{
    return divider.base_clock == base && divider.alt_clock == alt && divider.frequency != 0 &&
           divider.frequency <= divider.base_clock;
}

bool divides_into(const clock_divider& divider, std::uint32_t base, std::uint32_t alt)
{
    if (!runs_from(divider, base, alt))
        return false;
    // compute_divider overwrites the code, so the trial runs on a copy.
    clock_divider copy = divider;
    try {
        copy.compute_divider();
    } catch (const hw::exception&) {
        return false;
    }
    return true;
}

namespace {
constexpr std::uint8_t clock_divider_version = 1;
}

void serialize(const clock_divider& divider, std::vector<std::uint8_t>& bytes)
{
    serdes::serialize(bytes, clock_divider_version);
    serdes::serialize(bytes, divider.divider);
    serdes::serialize(bytes, divider.frequency);
    serdes::serialize(bytes, divider.base_clock);
    serdes::serialize(bytes, divider.alt_clock);
}

void deserialize(clock_divider& divider, byte_form_reader& in)
{
    in.expect(clock_divider_version);
    divider.divider = in.next<std::uint8_t>();
    divider.frequency = in.next<std::uint32_t>();
    divider.base_clock = in.next<std::uint32_t>();
    divider.alt_clock = in.next<std::uint32_t>();
}

} // namespace hw

/*
 * Estimates a channel's baud rate by taking the narrowest accepted gap between neighbouring
 * transitions as one bit. The constructor does all the work: it walks the first transitions, turns
 * the smallest width into a rate and then picks a standard rate for it.
 */
#include "features/trs/baudrate_estimator.h"

#include "features/trs/iterator.h"

#include <array>
#include <cmath>

namespace trs {

namespace {

constexpr std::uint64_t transition_budget = 1000;
// Narrower pulses are glitches, not bits.
constexpr std::int64_t narrowest_bit_samples = 6;
// Must stay ascending: nearest_standard_rate searches neighbouring pairs and takes the last entry
// as the highest.
constexpr std::array<std::uint32_t, 15> standard_rates = {
    110, 300, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200, 230400, 460800, 500000, 921600, 1000000};

std::uint32_t rate_from_width(std::uint64_t width_samples, double sampling_period_s)
{
    // 104 samples of 1 us give 9615.38, cut to 9615. The range test comes before the cast because
    // converting a double that does not fit is undefined.
    const double rate = 1.0 / (static_cast<double>(width_samples) * sampling_period_s);
    std::uint64_t whole = 0;
    if (std::isfinite(rate) && rate >= 0.0 && rate < 18446744073709551615.0)
        whole = static_cast<std::uint64_t>(rate);
    const auto low_bits = static_cast<std::uint32_t>(whole);
    return low_bits == 0 ? 1 : low_bits;
}

std::uint32_t nearest_standard_rate(std::uint32_t estimate)
{
    std::uint32_t standard = 1;
    if (standard_rates.back() < estimate)
        standard = standard_rates.back();
    for (std::size_t i = 0; i + 1 < standard_rates.size(); ++i) {
        const std::uint32_t lower = standard_rates[i];
        const std::uint32_t upper = standard_rates[i + 1];
        // 9615 lies 15 above 9600 and 9585 below 19200, so 9600 wins; a tie takes the lower rate.
        if (lower < estimate && estimate <= upper)
            standard = (estimate - lower) > (upper - estimate) ? upper : lower;
    }
    return standard;
}

} // namespace

baudrate_estimator::baudrate_estimator(const store* channel, double sampling_period_s)
{
    iterator walker(channel);
    walker.reset(0, 10.0, 0);
    std::int64_t previous_sample = walker.next().sample;
    // Stays in place when no width qualifies, which leads to a very low rate.
    std::uint64_t smallest = 4294967295u;
    for (std::uint64_t n = 0; n < transition_budget && walker.has_next(); ++n) {
        const tr at = walker.next();
        const std::int64_t width = at.sample - previous_sample;
        if (width >= narrowest_bit_samples && static_cast<std::uint64_t>(width) < smallest)
            smallest = static_cast<std::uint64_t>(width);
        previous_sample = at.sample;
    }
    baudrate_ = rate_from_width(smallest, sampling_period_s);
    standard_baudrate_ = nearest_standard_rate(baudrate_);
}

} // namespace trs

#include "features/varnet/vnt_clock.h"

#include "vel_cpp/utils/vel_assert.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

void vnt_clock::set_clk(std::uint32_t clk_hz)
{
    if (clk_hz < caps_.min_clk || clk_hz > caps_.max_clk) {
        throw std::out_of_range("trigger clock " + std::to_string(clk_hz) + " Hz outside " +
                                std::to_string(caps_.min_clk) + ".." + std::to_string(caps_.max_clk) + " Hz");
    }
    clk_hz_ = clk_hz;
}

std::uint32_t vnt_clock::clk_for(double t_s) const
{
    VEL_ASSERT(caps_.clk_div_bits != 0);
    VEL_ASSERT(caps_.delta_time_bits != 0);
    if (t_s == 0) {
        return caps_.max_clk;
    }
    const double counter_span = std::ldexp(1.0, caps_.delta_time_bits) - 2;
    const double wanted_hz = std::trunc(counter_span / t_s);
    // Written so that a negative or non-finite time gives the slowest clock.
    const double fc = wanted_hz > caps_.min_clk ? wanted_hz : caps_.min_clk;
    const double max_divider = std::ldexp(1.0, caps_.clk_div_bits) - 1;
    const double divider = std::clamp(std::trunc(caps_.max_clk / fc + 1), 1.0, max_divider);
    return static_cast<std::uint32_t>(std::trunc(caps_.max_clk / divider));
}

std::uint32_t vnt_clock::fit_clk(double t_s)
{
    const std::uint32_t clk_hz = clk_for(t_s);
    clk_hz_ = clk_hz;
    return clk_hz;
}

std::uint32_t vnt_clock::slowest_clk() const
{
    return clk_for(INFINITY);
}

double vnt_clock::largest_ticks() const
{
    return std::ldexp(1.0, caps_.delta_time_bits) - 1;
}

double vnt_clock::longest_time_s() const
{
    return largest_ticks() / slowest_clk();
}

bool vnt_clock::can_time(double t_s) const
{
    // The clock fitted to a time either spans it in fewer ticks than the
    // counter holds or is the slowest clock: there the time must round
    // (halves away from zero) to a tick count the counter holds.
    return t_s >= 0 && static_cast<double>(slowest_clk()) * t_s < largest_ticks() + 0.5;
}

std::int64_t vnt_clock::ticks(double t_s) const
{
    const double ticks = static_cast<double>(clk_hz_.load()) * t_s;
    // Stored times may be anything; keep the rounding defined.
    if (std::isnan(ticks)) {
        return 0;
    }
    constexpr double limit = 9.2e18;
    return std::llround(std::clamp(ticks, -limit, limit));
}

void vnt_clock::fit_times(double& t_min_s, double& t_max_s, bool use_min, bool use_max)
{
    if (!use_min && !use_max) {
        fit_clk(0);
        return;
    }
    double longest_s = 0;
    if (use_min) {
        longest_s = std::max(longest_s, t_min_s);
    }
    if (use_max) {
        longest_s = std::max(longest_s, t_max_s);
    }
    const double clk_hz = fit_clk(longest_s);
    const double limit_s = largest_ticks() / clk_hz;
    auto achieved = [&](double& t_s) {
        t_s = std::min(t_s, limit_s);
        t_s = static_cast<double>(ticks(t_s)) / clk_hz;
    };
    if (use_max) {
        achieved(t_max_s);
    }
    if (use_min) {
        achieved(t_min_s);
    }
}

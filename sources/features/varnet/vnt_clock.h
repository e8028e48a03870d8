#pragma once

#include "features/varnet/vnt_caps.h"

#include <atomic>
#include <cstdint>

// The clock of a trigger slot's engine: the step times are counted in its
// ticks, so it is fitted to the longest time the steps use.
class vnt_clock
{
public:
    explicit vnt_clock(const vnt::caps_t& caps) : caps_(caps) {}
    vnt_clock(const vnt_clock&) = delete;
    vnt_clock& operator=(const vnt_clock&) = delete;

    // Takes min_clk <= clk_hz <= max_clk (fit_clk can give min_clk itself);
    // throws std::out_of_range otherwise.
    void set_clk(std::uint32_t clk_hz);
    std::uint32_t get_clk() const { return clk_hz_.load(); }

    // Chooses, stores and returns the fastest clock whose tick counter still
    // spans t_s seconds. Very long times may give a clock below min_clk.
    std::uint32_t fit_clk(double t_s);
    // The clock fit_clk chooses for the longest times.
    std::uint32_t slowest_clk() const;
    // The longest time a step can hold: the full tick counter at the slowest clock.
    double longest_time_s() const;
    // True when the engine can time t_s: at the clock fitted to it, t_s
    // rounds to a tick count the counter holds. Up to longest_time_s and a
    // little beyond (less than half a tick) it can; negative or non-finite
    // times it cannot.
    bool can_time(double t_s) const;
    // t_s in ticks of the current clock, halves rounded away from zero.
    std::int64_t ticks(double t_s) const;
    // Fits the clock to the times in use and replaces each by the time the
    // hardware will really achieve.
    void fit_times(double& t_min_s, double& t_max_s, bool use_min, bool use_max);

private:
    std::uint32_t clk_for(double t_s) const;
    double largest_ticks() const;

    const vnt::caps_t& caps_;
    std::atomic<std::uint32_t> clk_hz_{0};
};

#pragma once

#include "features/trs/tr.h"

#include <cstdint>

namespace annotations {

// Measure kinds; any other value gives a measure that stays 0.
enum measure_kind : std::uint32_t {
    measure_average_frequency = 0,
    measure_maximum_frequency = 1,
    measure_minimum_frequency = 2,
    measure_total_time = 3,
    measure_total_high_time = 4,
    measure_total_low_time = 5,
    measure_average_duty_cycle = 6,
    measure_maximum_duty_cycle = 7,
    measure_minimum_duty_cycle = 8,
    measure_edges = 9,
    measure_rising_edges = 10,
    measure_falling_edges = 11,
    measure_maximum_high_width = 12,
    measure_minimum_high_width = 13,
    measure_average_high_width = 14,
    measure_maximum_low_width = 15,
    measure_minimum_low_width = 16,
    measure_average_low_width = 17,
    measure_kinds_count = 18,
};

// One statistic of a channel over a time block: `init` with the block's start
// and the sampling period, `process` for every transition in the block in
// sample order, then `finish` with the block's end. Times are in seconds,
// frequencies in hertz, duty cycles are fractions.
class measure
{
public:
    measure(std::uint32_t kind, std::uint8_t channel);

    std::uint32_t kind() const { return kind_; }
    std::uint8_t channel() const { return channel_; }
    double value() const { return value_; }
    // A copy for display carries the value it had when it was taken.
    void set_value(double value) { value_ = value; }

    void init(std::int64_t start_sample, double sampling_period_s);
    void process(const trs::tr& transition);
    void finish(std::int64_t end_sample);

private:
    void process_cycle(const trs::tr& t);
    void process_duty_cycle(const trs::tr& t);
    void process_pulse(const trs::tr& t);

    std::uint32_t kind_;
    double value_ = 0.0;
    std::uint8_t channel_;
    double period_ = 1.0;
    std::int64_t n_ = 0;
    std::int64_t acc_ = 0;
    double mark_ = 0.0; // -1 after the middle transition of a cycle
    trs::tr prev_;
    bool first_step_ = true;
};

} // namespace annotations

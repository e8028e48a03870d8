/*
 * Reduces the transitions of a channel between two samples to one number: a frequency, a time, a
 * duty cycle, a count of edges or a pulse width. init sets up the state for the kind, process
 * takes the transitions in order of time, and finish turns what was gathered into value_. The
 * fields n_, acc_, mark_ and prev_ are shared by the kinds and change meaning from one to another,
 * so a change to one of these steps has to match the other two.
 */
#include "features/annotations/measure.h"

#include <limits>

namespace annotations {

namespace {

constexpr double max_double = std::numeric_limits<double>::max();
constexpr std::int64_t max_int = std::numeric_limits<std::int64_t>::max();
// Kept in mark_ as a flag; with rising samples no frequency or share is negative, so the two
// cannot be mixed up.
constexpr double middle_of_cycle = -1.0;
// Its level has to match neither 0 nor 1, or the first transition could end a pulse that began
// before the block.
const trs::tr no_transition{trs::level_none, 0, false, false};

} // namespace

measure::measure(std::uint32_t kind, std::uint8_t channel)
    : kind_(kind), channel_(channel), prev_(no_transition)
{}

void measure::init(std::int64_t start_sample, double sampling_period_s)
{
    first_step_ = true;
    switch (kind_) {
    case measure_average_frequency:
    case measure_maximum_frequency:
        value_ = 0.0;
        period_ = sampling_period_s;
        n_ = 0;
        acc_ = 0;
        mark_ = 0.0;
        break;
    case measure_minimum_frequency:
        // Starts at the top so that the first cycle is taken whatever its frequency; finish looks
        // for this value to see that there was none.
        value_ = max_double;
        period_ = sampling_period_s;
        n_ = 0;
        acc_ = 0;
        mark_ = 0.0;
        break;
    case measure_total_time:
        n_ = start_sample;
        period_ = sampling_period_s;
        acc_ = 0;
        break;
    case measure_total_high_time:
    case measure_total_low_time:
        n_ = start_sample;
        period_ = sampling_period_s;
        acc_ = 0;
        prev_ = no_transition;
        break;
    case measure_average_duty_cycle:
        value_ = 0.0;
        n_ = 0;
        acc_ = 0;
        prev_.sample = 0;
        break;
    case measure_maximum_duty_cycle:
    case measure_minimum_duty_cycle:
        value_ = kind_ == measure_minimum_duty_cycle ? max_double : 0.0;
        acc_ = 0;
        mark_ = 0.0;
        break;
    case measure_edges:
    case measure_rising_edges:
    case measure_falling_edges:
        acc_ = 0;
        break;
    case measure_maximum_high_width:
    case measure_minimum_high_width:
    case measure_average_high_width:
    case measure_maximum_low_width:
    case measure_minimum_low_width:
    case measure_average_low_width:
        n_ = 0;
        period_ = sampling_period_s;
        acc_ = (kind_ == measure_minimum_high_width || kind_ == measure_minimum_low_width) ? max_int : 0;
        prev_ = no_transition;
        break;
    default:
        break;
    }
}

void measure::process_cycle(const trs::tr& t)
{
    if (first_step_) {
        acc_ = t.sample;
        first_step_ = false;
        return;
    }
    // Transitions at 100, 150 and 200 with a period of one microsecond: 100 opens the cycle, 150
    // is its middle, and 200 closes it after 100 microseconds, giving 10 kHz, and opens the next.
    if (mark_ != middle_of_cycle) {
        mark_ = middle_of_cycle;
        return;
    }
    const double frequency = 1.0 / (static_cast<double>(t.sample - acc_) * period_);
    acc_ = t.sample;
    mark_ = frequency;
    // Sums frequencies, so the average of a 10 kHz and a 20 kHz cycle is 15 kHz, however long they
    // last.
    if (kind_ == measure_average_frequency) {
        ++n_;
        value_ += frequency;
    } else if (kind_ == measure_maximum_frequency ? frequency > value_ : frequency < value_) {
        value_ = frequency;
    }
}

// The share of each cycle spent at the level its opening transition entered.
void measure::process_duty_cycle(const trs::tr& t)
{
    if (first_step_) {
        acc_ = t.sample;
        first_step_ = false;
    } else if (mark_ == middle_of_cycle) {
        // prev_ is the middle transition: samples 100, 130 and 200 give 30 / 100 = 0.3.
        const double share = static_cast<double>(prev_.sample - acc_) / static_cast<double>(t.sample - acc_);
        mark_ = share;
        if (kind_ == measure_maximum_duty_cycle ? share > value_ : share < value_)
            value_ = share;
        acc_ = t.sample;
    } else {
        mark_ = middle_of_cycle;
    }
    prev_ = t;
}

// A pulse ends at t when t leaves the measured level; both its edges lie in the block.
void measure::process_pulse(const trs::tr& t)
{
    // Rests on the order of the kinds: the three high widths must come before the low ones.
    const bool high = kind_ <= measure_average_high_width;
    const bool ends_pulse = high ? (t.level == 0 && prev_.level == 1) : (t.level == 1 && prev_.level == 0);
    if (ends_pulse) {
        const std::int64_t width = t.sample - prev_.sample;
        switch (kind_) {
        case measure_maximum_high_width:
        case measure_maximum_low_width:
            if (width > acc_)
                acc_ = width;
            break;
        case measure_minimum_high_width:
        case measure_minimum_low_width:
            if (width < acc_ && width >= 1)
                acc_ = width;
            break;
        default:
            ++n_;
            acc_ += width;
            break;
        }
    }
    prev_ = t;
}

void measure::process(const trs::tr& t)
{
    switch (kind_) {
    case measure_average_frequency:
    case measure_maximum_frequency:
    case measure_minimum_frequency:
        process_cycle(t);
        break;
    case measure_total_high_time:
    case measure_total_low_time: {
        // The level whose time is summed, and the transition that ends a stretch of it.
        const std::uint8_t ending = kind_ == measure_total_high_time ? 0 : 1;
        // For high time with start 100, a fall at 130 means the level was high since the start: 30
        // samples. A rise at 150 and a fall at 180 add 30 more.
        if (first_step_) {
            if (t.level == ending)
                acc_ = t.sample - n_;
            first_step_ = false;
        } else if (t.level == ending) {
            acc_ += t.sample - prev_.sample;
        }
        prev_ = t;
        break;
    }
    case measure_average_duty_cycle:
        if (!first_step_) {
            const std::int64_t stretch = t.sample - prev_.sample;
            // A transition to high ends a low stretch, so n_ gathers low samples and acc_ high
            // ones; the time before the first transition counts for neither.
            if (t.level != 0)
                n_ += stretch;
            else
                acc_ += stretch;
        }
        first_step_ = false;
        prev_ = t;
        break;
    case measure_maximum_duty_cycle:
    case measure_minimum_duty_cycle:
        process_duty_cycle(t);
        break;
    case measure_edges:
        ++acc_;
        break;
    case measure_rising_edges:
        if (t.level == 1)
            ++acc_;
        break;
    case measure_falling_edges:
        if (t.level == 0)
            ++acc_;
        break;
    case measure_maximum_high_width:
    case measure_minimum_high_width:
    case measure_average_high_width:
    case measure_maximum_low_width:
    case measure_minimum_low_width:
    case measure_average_low_width:
        process_pulse(t);
        break;
    default:
        break;
    }
}

// Call it once after init: a second call would divide the average frequency again or add the last
// high or low stretch twice.
void measure::finish(std::int64_t end_sample)
{
    switch (kind_) {
    case measure_average_frequency:
        value_ = n_ == 0 ? 0.0 : value_ / static_cast<double>(n_);
        break;
    case measure_minimum_frequency:
    case measure_minimum_duty_cycle:
        if (value_ == max_double)
            value_ = 0.0;
        break;
    case measure_total_time:
        value_ = static_cast<double>(end_sample - n_) * period_;
        break;
    case measure_total_high_time:
    case measure_total_low_time: {
        const std::uint8_t measured = kind_ == measure_total_high_time ? 1 : 0;
        // The stretch still open at the end: high since 190 and ending at 200 adds 10.
        if (prev_.level == measured)
            acc_ += end_sample - prev_.sample;
        value_ = static_cast<double>(acc_) * period_;
        break;
    }
    case measure_average_duty_cycle:
        // High for 30 samples and low for 70 gives 0.3; fewer than two transitions give 0.
        value_ = acc_ + n_ == 0 ? 0.0 : static_cast<double>(acc_) / static_cast<double>(acc_ + n_);
        break;
    case measure_edges:
    case measure_rising_edges:
    case measure_falling_edges:
        value_ = static_cast<double>(acc_);
        break;
    case measure_maximum_high_width:
    case measure_maximum_low_width:
        value_ = static_cast<double>(acc_) * period_;
        break;
    case measure_minimum_high_width:
    case measure_minimum_low_width:
        if (acc_ == max_int) {
            acc_ = 0;
            value_ = 0.0;
        } else {
            value_ = static_cast<double>(acc_) * period_;
        }
        break;
    case measure_average_high_width:
    case measure_average_low_width:
        value_ = n_ == 0 ? 0.0 : static_cast<double>(acc_) * period_ / static_cast<double>(n_);
        break;
    // Maximum frequency and maximum duty cycle need no step here: value_ is already the largest
    // found, or 0 when there was none.
    default:
        break;
    }
}

} // namespace annotations

/*
 * Keeps the trigger steps of a slot and turns them into device words. build_hw_steps holds the
 * lock throughout: it expands the list with pulse_steps or normalise according to the mode, fits
 * the clock to the longest time, then packs each expanded step by the model's layout. Operations
 * on the stored list take the mutex themselves, except pulse_steps, which expects its caller to
 * hold it. Records are parsed before the lock is taken, so a damaged one never reaches the list.
 */
#include "features/varnet/vnt_steps.h"

#include "hw/exception.h"
#include "vel_cpp/utils/serdes.h"
#include "vel_cpp/utils/vel_assert.h"

#include <algorithm>
#include <stdexcept>

namespace {

using vnt::step_t;
namespace cond = vnt::cond;

// A step list from a file has at least this many bytes per step.
constexpr std::size_t smallest_step_bytes = 137;

// Clears bits as well as setting them, so a field can be rewritten. Value bits above the width are
// dropped: 512 in a 9-bit field would become 0, which is why times go through ticks_in_field
// first.
void set_bits(std::uint64_t& word, unsigned word_bits, vnt::word_field field, std::uint64_t value)
{
    VEL_ASSERT(unsigned(field.bit_pos) + field.width <= word_bits);
    for (unsigned i = 0; i < field.width; ++i) {
        const std::uint64_t bit = std::uint64_t(1) << (field.bit_pos + i);
        word = ((value >> i) & 1) ? word | bit : word & ~bit;
    }
}

// Times outside what the field holds get the nearest value it holds, so a
// window the engine cannot count becomes its longest one instead of wrapping.
std::uint64_t ticks_in_field(std::int64_t ticks, vnt::word_field field)
{
    // A 9-bit field holds at most 511, so 600 ticks become 511 and negative ticks become 0.
    const std::int64_t largest = (std::int64_t(1) << field.width) - 1;
    return static_cast<std::uint64_t>(std::clamp<std::int64_t>(ticks, 0, largest));
}

// Leaves the conditions, is_delay and text alone. With no_min and no_max set, the step has no time
// limit.
void reset_times_and_flags(step_t& step)
{
    step.t_max = 0;
    step.t_min = 0;
    step.no_min = true;
    step.no_max = true;
    step.aux_flag = false;
    step.any_change = false;
    step.level_only = false;
}

} // namespace

// Keeps references, so caps, mode and clock must outlive this object.
vnt_steps::vnt_steps(const vnt::caps_t& caps, const std::atomic<vnt::mode_t>& mode, vnt_clock& clock)
    : caps_(caps), mode_(mode), clock_(clock)
{}

step_t vnt_steps::get_step(std::uint16_t index) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return my_steps_.at(index);
}

std::size_t vnt_steps::size() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return my_steps_.size();
}

std::vector<vnt::step_t> vnt_steps::get_steps() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return my_steps_;
}

void vnt_steps::clear()
{
    std::lock_guard<std::mutex> lock(mutex_);
    my_steps_.clear();
}

void vnt_steps::append(const step_t& step)
{
    std::lock_guard<std::mutex> lock(mutex_);
    my_steps_.push_back(step);
}

void vnt_steps::assign(std::vector<step_t> steps)
{
    // The argument is complete before the lock is taken, so the list is replaced in one move and
    // readers never see half of it.
    std::lock_guard<std::mutex> lock(mutex_);
    my_steps_ = std::move(steps);
}

bool vnt_steps::check(std::string& text) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    text.clear();
    if (my_steps_.empty()) {
        text = "No any trigger steps defined";
        return false;
    }
    for (const step_t& step : my_steps_) {
        if (step.transition_mask().count() > 1) {
            text =
                "One or more trigger step contains multiple transitions. Only one transition is allowed in a "
                "single step";
            return false;
        }
    }
    return true;
}

// Takes no lock, so that callers already holding the non-recursive mutex can use it.
double vnt_steps::max_t_max_of(const std::vector<step_t>& steps)
{
    double longest_s = 0;
    for (const step_t& step : steps) {
        if (!step.no_max && step.t_max > longest_s) {
            longest_s = step.t_max;
        }
    }
    return longest_s;
}

double vnt_steps::longest_time_of(const std::vector<step_t>& steps)
{
    double longest_s = max_t_max_of(steps);
    for (const step_t& step : steps) {
        if (!step.no_min && step.t_min > longest_s) {
            longest_s = step.t_min;
        }
    }
    return longest_s;
}

double vnt_steps::max_t_max() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return max_t_max_of(my_steps_);
}

void vnt_steps::serialize(std::vector<std::uint8_t>& dest) const
{
    // Held over the whole write so that the count and the steps that follow it agree.
    std::lock_guard<std::mutex> lock(mutex_);
    dest.push_back(2);
    serdes::serialize(dest, static_cast<std::uint64_t>(my_steps_.size()));
    for (const step_t& step : my_steps_) {
        step.serialize(dest);
    }
}

std::vector<step_t> vnt_steps::read_list(const std::uint8_t* src, std::size_t size, std::size_t& index)
{
    std::size_t at = index;
    const std::uint8_t tag = vnt::read_byte(src, size, at);
    std::uint64_t count = 0;
    if (tag == 2) {
        serdes::deserialize(src, size, at, count);
    } else if (tag == 1) {
        count = vnt::read_byte(src, size, at);
    } else {
        vnt::throw_corrupted_stream();
    }
    // The older step form is the smallest: 1 tag + 128 conditions + 2 times + 6 flags = 137 bytes.
    // With 300 bytes left, at most 2 steps can follow. Checking before reserve keeps a damaged
    // count from asking for a huge allocation, and dividing avoids an overflow that multiplying
    // the count could cause.
    if (count > (size - at) / smallest_step_bytes) {
        throw std::out_of_range("trigger step list of " + std::to_string(count) +
                                " steps longer than its record");
    }
    std::vector<step_t> read;
    read.reserve(static_cast<std::size_t>(count));
    for (std::uint64_t k = 0; k < count; ++k) {
        read.push_back(step_t::deserialize(src, size, at));
    }
    index = at;
    return read;
}

void vnt_steps::deserialize(const std::uint8_t* src, std::size_t size, std::size_t& index)
{
    // read_list moves index only on success. The steps are added to those already stored, whereas
    // vnt_core::deserialize replaces them.
    const std::vector<step_t> read = read_list(src, size, index);
    std::lock_guard<std::mutex> lock(mutex_);
    my_steps_.insert(my_steps_.end(), read.begin(), read.end());
}

void vnt_steps::set_bits32(std::uint32_t& word, vnt::word_field field, std::uint64_t value)
{
    std::uint64_t wide = word;
    set_bits(wide, 32, field, value);
    word = static_cast<std::uint32_t>(wide);
}

void vnt_steps::set_bits64(std::uint64_t& word, vnt::word_field field, std::uint64_t value)
{
    set_bits(word, 64, field, value);
}

// Works in two passes: the first folds delay steps into their followers if asked, the second
// expands transitions into levels. It reads no stored steps, so it needs no lock.
std::vector<step_t> vnt_steps::normalise(const std::vector<step_t>& steps, bool merge_delays) const
{
    std::vector<step_t> merged;
    if (merge_delays) {
        for (std::size_t k = 0; k < steps.size(); ++k) {
            // A delay produces no step of its own. One at the end of the list is dropped, and of
            // two in a row the second alone counts, since a step looks back just one place.
            if (steps[k].is_delay) {
                continue;
            }
            step_t copy = steps[k];
            // Drops the step's own times: in a merged list the window comes from the delay before
            // it or is absent.
            reset_times_and_flags(copy);
            copy.level_only = copy.has_level() && !copy.has_transition();
            if (k > 0 && steps[k - 1].is_delay) {
                const step_t& delay = steps[k - 1];
                copy.t_max = delay.t_max;
                copy.t_min = delay.t_min;
                copy.no_max = delay.no_max;
                copy.no_min = delay.no_min;
            }
            merged.push_back(copy);
        }
    } else {
        merged = steps;
    }

    std::vector<step_t> out;
    for (const step_t& step : merged) {
        const int channel = step.get_evt_channel();
        // Pure level steps keep their times and level_only.
        if (channel < 0) {
            step_t copy = step;
            copy.aux_flag = false;
            copy.any_change = false;
            out.push_back(copy);
            continue;
        }
        const std::uint8_t event = step.conditions[static_cast<std::size_t>(channel)];
        // The channel keeps its any_change code, which build_hw_steps accepts; the flag carries
        // the condition into the word.
        if (event == cond::any_change) {
            step_t copy = step;
            copy.any_change = true;
            copy.level_only = false;
            out.push_back(copy);
            continue;
        }
        if (event != cond::rising && event != cond::falling) {
            throw std::runtime_error("pulse condition in a trigger step outside a pulse trigger");
        }
        // An edge is the level before it, then the level after it.
        const std::uint8_t before = event == cond::rising ? cond::low : cond::high;
        const std::uint8_t after = event == cond::rising ? cond::high : cond::low;
        step_t edge = step;
        // An edge step watches a single channel. Other levels of the step are dropped here and
        // come back in the extra step below.
        std::fill_n(edge.conditions.begin(), std::min<std::size_t>(caps_.channels, vnt::max_step_channels),
                    cond::dont_care);
        // The first edge has no earlier step to establish its starting level. A rising edge on
        // channel 0 becomes channel 0 low with level_only set, then channel 0 high.
        if (out.empty()) {
            step_t first = edge;
            first.conditions.at(channel) = before;
            first.level_only = true;
            out.push_back(first);
        } else if (out.back().conditions.at(channel) == after) {
            // The previous step leaves the channel at the level this edge ends on, so the edge
            // needs the opposite level first. Two rising edges in a row on one channel give low,
            // high, low, high.
            step_t first = edge;
            first.conditions.at(channel) = before;
            out.push_back(first);
        }
        edge.conditions.at(channel) = after;
        out.push_back(edge);
        // Levels on other channels are tested after the edge. As a first step, channel 0 rising
        // with channel 1 high gives three steps: 0 low, 0 high, then 0 and 1 high.
        if (step.has_level()) {
            step_t levels = step;
            levels.conditions.at(channel) = after;
            levels.level_only = true;
            out.push_back(levels);
        }
    }
    return out;
}

// Uses just the first stored step, and reads it without locking because build_hw_steps already
// holds the mutex.
std::vector<step_t> vnt_steps::pulse_steps() const
{
    if (my_steps_.empty()) {
        throw std::runtime_error("pulse trigger without a trigger step");
    }
    const step_t& pulse = my_steps_.front();
    const int channel = pulse.get_evt_channel();
    if (channel < 0) {
        throw std::runtime_error("pulse trigger step without a pulse");
    }
    const std::uint8_t event = pulse.conditions[static_cast<std::size_t>(channel)];
    if (event != cond::high_pulse && event != cond::low_pulse) {
        throw std::runtime_error("pulse trigger step holds an edge or change instead of a pulse");
    }

    // Resting level, pulse level, resting level again within the pulse width.
    step_t rest;
    rest.conditions = pulse.conditions;
    rest.conditions.at(channel) = event == cond::high_pulse ? cond::low : cond::high;
    step_t a = rest;
    a.level_only = true;
    step_t b = a;
    b.level_only = false;
    b.invert_levels();
    step_t c = b;
    c.invert_levels();
    // The pulse width is the time from b to c, so the window goes on c; a and b keep the unlimited
    // defaults of rest.
    c.t_max = pulse.t_max;
    c.t_min = pulse.t_min;
    c.no_max = pulse.no_max;
    c.no_min = pulse.no_min;
    // Merging must stay off, because it would reset the window just set on c.
    return normalise({a, b, c}, false);
}

template <typename Word>
std::vector<Word> vnt_steps::build_hw_steps()
{
    // Rejects a model without a layout and a Word too narrow for it, such as a 45-bit layout in
    // std::uint32_t.
    if (!caps_.has_word_layout() || caps_.word_bits() > sizeof(Word) * 8) {
        throw hw::exception(hw::HW_not_supported);
    }
    // Held to the end so that the words and the fitted clock come from the same list. The mode is
    // loaded once because it can change meanwhile.
    std::lock_guard<std::mutex> lock(mutex_);
    const vnt::mode_t mode = mode_.load();
    if (caps_.simple_modes_in_hardware &&
        (mode == vnt::mode_t::edge_falling || mode == vnt::mode_t::edge_rising ||
         mode == vnt::mode_t::logic_change)) {
        throw std::runtime_error("edge and logic-change triggers of this device need no trigger steps");
    }

    std::vector<step_t> steps;
    if (mode == vnt::mode_t::pulse_high || mode == vnt::mode_t::pulse_low) {
        steps = pulse_steps();
    } else {
        steps = normalise(my_steps_, mode == vnt::mode_t::sequence);
    }
    // A minimum in use without a maximum needs the clock as much as a maximum does.
    clock_.fit_clk(longest_time_of(my_steps_));

    const vnt::word_layout_t& layout = caps_.word_layout;
    std::vector<Word> words;
    words.reserve(steps.size());
    for (const step_t& step : steps) {
        std::uint64_t high_mask = 0;
        std::uint64_t dont_care_mask = 0;
        for (std::size_t i = 0; i < caps_.channels && i < vnt::max_step_channels; ++i) {
            const std::uint8_t c = step.conditions[i];
            // normalise resolves one transition per step, so a second one on another channel can
            // still arrive here and is refused.
            if (c > cond::any_change) {
                throw std::runtime_error("unexpected event type in trigger step");
            }
            // A low channel sets neither mask bit. High, low, don't care, don't care on channels 0
            // to 3 gives high mask 0b0001 and don't-care mask 0b1100.
            high_mask |= std::uint64_t(c == cond::high) << i;
            dont_care_mask |= std::uint64_t(c == cond::dont_care) << i;
        }
        std::uint64_t word = 0;
        const unsigned word_bits = sizeof(Word) * 8;
        // The indexes follow the field order of word_layout_t. In layout_w4, channel 0 high with
        // the rest don't care, no limits and zero times gives 16 + 32 + 1 + (14 << 6) = 945.
        set_bits(word, word_bits, layout[0], step.no_min);
        set_bits(word, word_bits, layout[1], step.no_max);
        set_bits(word, word_bits, layout[2], ticks_in_field(clock_.ticks(step.t_min), layout[2]));
        set_bits(word, word_bits, layout[3], ticks_in_field(clock_.ticks(step.t_max), layout[3]));
        set_bits(word, word_bits, layout[4], step.any_change);
        set_bits(word, word_bits, layout[5], step.aux_flag);
        set_bits(word, word_bits, layout[6], step.level_only);
        set_bits(word, word_bits, layout[7], high_mask);
        set_bits(word, word_bits, layout[8], dont_care_mask);
        words.push_back(static_cast<Word>(word));
    }
    return words;
}

// The template body is in this source file, so other sources can link only against the word types
// instantiated here.
template std::vector<std::uint32_t> vnt_steps::build_hw_steps<std::uint32_t>();
template std::vector<std::uint64_t> vnt_steps::build_hw_steps<std::uint64_t>();

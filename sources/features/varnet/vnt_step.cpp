/*
 * Answers questions about the channel conditions of one trigger step and converts the step to and
 * from bytes. High and low are levels, while the codes from any_change to low_pulse are
 * transitions. Reading advances the caller's index field by field, so a throw can leave it inside
 * the record; vnt_steps::read_list therefore works on a copy.
 */
#include "features/varnet/vnt_step.h"

#include "vel_cpp/utils/serdes.h"

#include <stdexcept>

namespace vnt {

std::uint8_t read_byte(const std::uint8_t* src, std::size_t size, std::size_t& index)
{
    if (index >= size) {
        throw std::out_of_range("trigger record ends early at byte " + std::to_string(index));
    }
    return src[index++];
}

void throw_corrupted_stream()
{
    throw std::runtime_error("filestream seems corrupted");
}

bool step_t::has_level() const
{
    for (std::uint8_t c : conditions) {
        if (c == cond::high || c == cond::low) {
            return true;
        }
    }
    return false;
}

bool step_t::has_transition() const
{
    return get_evt_channel() >= 0;
}

// The lowest channel wins and further transitions go unnoticed, so vnt_steps::check counts
// transition_mask instead.
int step_t::get_evt_channel() const
{
    for (std::size_t i = 0; i < conditions.size(); ++i) {
        if (is_transition(conditions[i])) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// Transitions and don't-care channels keep their codes.
void step_t::invert_levels()
{
    for (std::uint8_t& c : conditions) {
        if (c == cond::high) {
            c = cond::low;
        } else if (c == cond::low) {
            c = cond::high;
        }
    }
}

std::bitset<max_step_channels> step_t::transition_mask() const
{
    std::bitset<max_step_channels> mask;
    for (std::size_t i = 0; i < conditions.size(); ++i) {
        mask[i] = is_transition(conditions[i]);
    }
    return mask;
}

// The size is 1 tag + 128 conditions + 2 * 8 time bytes + 6 flags = 151.
void step_t::serialize(std::vector<std::uint8_t>& dest) const
{
    dest.push_back(2);
    dest.insert(dest.end(), conditions.begin(), conditions.end());
    serdes::serialize(dest, t_max);
    serdes::serialize(dest, t_min);
    // This flag order, like t_max before t_min, is part of the format and must match deserialize.
    for (bool flag : {no_max, no_min, is_delay, level_only, aux_flag, any_change}) {
        dest.push_back(flag ? 1 : 0);
    }
}

step_t step_t::deserialize(const std::uint8_t* src, std::size_t size, std::size_t& index)
{
    step_t step;
    const std::uint8_t tag = read_byte(src, size, index);
    if (tag != 1 && tag != 2) {
        throw_corrupted_stream();
    }
    for (std::uint8_t& c : step.conditions) {
        c = read_byte(src, size, index);
    }
    if (tag == 2) {
        serdes::deserialize(src, size, index, step.t_max);
        serdes::deserialize(src, size, index, step.t_min);
    } else {
        // Older form: whole seconds in one byte each.
        step.t_max = read_byte(src, size, index);
        step.t_min = read_byte(src, size, index);
    }
    for (bool* flag :
         {&step.no_max, &step.no_min, &step.is_delay, &step.level_only, &step.aux_flag, &step.any_change}) {
        *flag = read_byte(src, size, index) != 0;
    }
    return step;
}

} // namespace vnt

#pragma once

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vnt {

constexpr std::size_t max_step_channels = 128;

// Condition of one channel in a trigger step.
namespace cond {
constexpr std::uint8_t dont_care = 0;
constexpr std::uint8_t high = 1;
constexpr std::uint8_t low = 2;
constexpr std::uint8_t any_change = 3;
constexpr std::uint8_t rising = 4;
constexpr std::uint8_t falling = 5;
constexpr std::uint8_t high_pulse = 6;
constexpr std::uint8_t low_pulse = 7;
} // namespace cond

// One trigger step: what each channel must do, and the time window since the
// previous step.
struct step_t
{
    // Channel i at index i; use at() so every access is range-checked.
    std::array<std::uint8_t, max_step_channels> conditions{};
    double t_max = 0; // seconds
    double t_min = 0; // seconds
    bool no_min = true;
    bool no_max = true;
    bool is_delay = false;
    bool level_only = false;
    bool aux_flag = false;
    bool any_change = false;
    // Description from the editor or script; not part of the byte form.
    std::string text;

    static bool is_transition(std::uint8_t code)
    {
        return code >= cond::any_change && code <= cond::low_pulse;
    }

    bool has_level() const;
    bool has_transition() const;
    // Index of the first channel with a transition, -1 when there is none.
    int get_evt_channel() const;
    void invert_levels();
    std::bitset<max_step_channels> transition_mask() const;

    // Byte form, format tag 2 (151 bytes). Reading also takes the older tag 1
    // with whole-second times; any other tag throws std::runtime_error and a
    // short record std::out_of_range.
    void serialize(std::vector<std::uint8_t>& dest) const;
    static step_t deserialize(const std::uint8_t* src, std::size_t size, std::size_t& index);
};

// Reads one byte with a bound check (std::out_of_range past the end).
std::uint8_t read_byte(const std::uint8_t* src, std::size_t size, std::size_t& index);
// Thrown text for an unknown format tag of a stored trigger record.
[[noreturn]] void throw_corrupted_stream();

} // namespace vnt

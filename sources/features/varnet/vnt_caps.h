#pragma once

#include "features/varnet/vnt_mode.h"
#include "hw/device_identification.h"

#include <array>
#include <cstdint>
#include <vector>

namespace vnt {

// Where one field of a device trigger word lies.
struct word_field
{
    std::uint8_t bit_pos = 0;
    std::uint8_t width = 0;
};

// Fields, in order: no_min, no_max, t_min ticks, t_max ticks, any_change,
// aux_flag, level_only, high mask, don't-care mask.
using word_layout_t = std::array<word_field, 9>;

// Trigger capabilities of a device model.
struct caps_t
{
    std::uint8_t delta_time_bits = 0;
    std::uint8_t clk_div_bits = 0;
    std::uint32_t max_clk = 0; // Hz
    std::uint32_t min_clk = 0; // Hz
    std::uint8_t channels = 0;
    std::uint16_t max_steps = 0;
    std::vector<mode_t> modes;
    // All fields zero width for a model that builds no device words.
    word_layout_t word_layout{};
    // Edge and logic-change modes run in dedicated device logic, never as steps.
    bool simple_modes_in_hardware = false;

    bool has_word_layout() const;
    // Bits a word needs to hold every field.
    unsigned word_bits() const;
};

// Throws hw::exception HW_not_supported for a model without a trigger engine.
caps_t caps_for_model(hw::model_t model);

} // namespace vnt

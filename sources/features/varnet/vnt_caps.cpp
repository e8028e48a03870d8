/*
 * Maps a device model to the limits and word format of its trigger engine. caps_for_model picks
 * the numbers in one switch and make packs them into a caps_t returned by value. vnt_clock takes
 * its counter and divider widths from the result, and vnt_steps packs device words by its layout.
 * A model with an empty layout has a trigger but builds no words.
 */
#include "features/varnet/vnt_caps.h"

#include "hw/exception.h"

#include <algorithm>

namespace vnt {
namespace {

using m = mode_t;

// The masks fill the low bits, and the last flag sits at bit 31, so this layout just fits a 32-bit
// word.
constexpr word_layout_t layout_w4 = {
    {{4, 1}, {5, 1}, {10, 9}, {21, 9}, {20, 1}, {30, 1}, {31, 1}, {0, 4}, {6, 4}}};
// Flags and times lie as in layout_w4, but the masks start at bit 32. The last field ends at 41 +
// 4 = 45 bits, so a 64-bit word is needed.
constexpr word_layout_t layout_p4 = {
    {{4, 1}, {5, 1}, {10, 9}, {21, 9}, {20, 1}, {30, 1}, {31, 1}, {32, 4}, {41, 4}}};
constexpr word_layout_t layout_r9 = {
    {{4, 1}, {5, 1}, {10, 9}, {21, 9}, {20, 1}, {30, 1}, {31, 1}, {32, 9}, {41, 9}}};
// Times are 11 bits wide here, and the last mask ends at 45 + 18 = 63 bits.
constexpr word_layout_t layout_v18 = {
    {{0, 1}, {1, 1}, {2, 11}, {13, 11}, {24, 1}, {25, 1}, {26, 1}, {27, 18}, {45, 18}}};

const std::vector<mode_t> analyser_modes = {
    m::edge_rising, m::edge_falling, m::logic_change, m::pulse_high,      m::pulse_low,
    m::sequence,    m::protocol,     m::none,         m::external_rising, m::external_falling};

// The integer arguments convert into one another silently, so their order matters: max_clk comes
// before min_clk.
caps_t make(std::uint8_t delta_time_bits, std::uint8_t clk_div_bits, std::uint32_t max_clk,
            std::uint32_t min_clk, std::uint8_t channels, std::uint16_t max_steps, std::vector<mode_t> modes,
            const word_layout_t& layout, bool simple_modes_in_hardware)
{
    caps_t caps;
    caps.delta_time_bits = delta_time_bits;
    caps.clk_div_bits = clk_div_bits;
    caps.max_clk = max_clk;
    caps.min_clk = min_clk;
    caps.channels = channels;
    caps.max_steps = max_steps;
    caps.modes = std::move(modes);
    caps.word_layout = layout;
    caps.simple_modes_in_hardware = simple_modes_in_hardware;
    return caps;
}

} // namespace

bool caps_t::has_word_layout() const
{
    return std::any_of(word_layout.begin(), word_layout.end(),
                       [](const word_field& f) { return f.width != 0; });
}

unsigned caps_t::word_bits() const
{
    // Takes the highest field end, not the sum of widths, because gaps count too: layout_w4 has 31
    // bits of fields but needs 32. An empty layout gives 0.
    unsigned bits = 0;
    for (const word_field& f : word_layout) {
        bits = std::max(bits, unsigned(f.bit_pos) + f.width);
    }
    return bits;
}

caps_t caps_for_model(hw::model_t model)
{
    switch (model) {
    case hw::model_t::kt1:
        return make(9, 16, 100000000, 2000, 4, 128,
                    {m::edge_rising, m::edge_falling, m::logic_change, m::pulse_high, m::pulse_low, m::none},
                    layout_w4, false);
    case hw::model_t::kt2:
    case hw::model_t::kt3:
    case hw::model_t::kt4:
        return make(9, 16, 100000000, 2000, 4, 128,
                    {m::sequence, m::protocol, m::edge_rising, m::edge_falling, m::logic_change,
                     m::pulse_high, m::pulse_low, m::none},
                    layout_w4, false);
    case hw::model_t::pa2:
        // Triggers in software on the first step's levels and edges: no step
        // times, no engine clock to program.
        return make(9, 16, 25000000, 1000, 4, 128,
                    {m::edge_rising, m::edge_falling, m::logic_change, m::none}, word_layout_t{}, false);
    // With a divider of at most 255, clock fitting goes no lower than 125000000 / 255 = 490196 Hz,
    // so the longest step time is 511 ticks, about 1.04 ms.
    case hw::model_t::pe6:
        // The trigger clocks of the PE6 and RM5 FPGAs take an 8-bit divider code.
        return make(9, 8, 125000000, 2000, 4, 128,
                    {m::edge_rising, m::edge_falling, m::logic_change, m::pulse_high, m::pulse_low,
                     m::sequence, m::protocol, m::none},
                    layout_p4, false);
    case hw::model_t::rm3:
    case hw::model_t::rm3i:
        return make(9, 16, 200000000, 2000, 9, 128, analyser_modes, layout_r9, false);
    case hw::model_t::rm5:
    case hw::model_t::rm5i:
        return make(9, 8, 125000000, 2000, 9, 128, analyser_modes, layout_r9, false);
    case hw::model_t::vt7l:
    case hw::model_t::vt7m:
    case hw::model_t::vt7h:
        return make(11, 32, 250000000, 2000, 18, 256, analyser_modes, layout_v18, true);
    case hw::model_t::mirrow:
        break;
    }
    throw hw::exception(hw::HW_not_supported);
}

} // namespace vnt

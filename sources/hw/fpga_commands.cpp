/*
 * Packs regulator, trigger engine and trigger setup values into FPGA command words or the codes
 * they carry. The functions are pure: they compute and return values, and sending them is left to
 * the caller.
 */
#include "hw/fpga_commands.h"

#include "hw/exception.h"

#include <algorithm>
#include <cmath>

namespace hw {

namespace {

// Logic-level regulator: reference voltage, DAC output range and the three
// resistors of its feedback network.
constexpr float reg_vref = 0.5f;
constexpr float reg_dac_max = 3.3f;
constexpr float reg_dac_min = 0.0f;
constexpr float reg_out_feedback = 80600.0f;
constexpr float reg_dac_feedback = 70600.0f;
constexpr float reg_feedback_ground = 9100.0f;

} // namespace

std::uint32_t fpga_command(std::uint8_t code, std::uint32_t data)
{
    // Data wider than 24 bits is cut, so it cannot spill into the command code.
    return std::uint32_t{code} << 24 | (data & 0xFFFFFFu);
}

std::uint32_t adj_reg_code(std::uint16_t mv)
{
    const float target = static_cast<float>(mv) / 1000.0f;
    if (!(target > reg_vref)) {
        throw hw::exception(hw::HW_invalid_configration);
    }
    // The feedback inverts: a higher level needs a lower DAC voltage. For 3300 mV the result is
    // about 1.927 V, which becomes code 148; above about 5.5 V the clamp holds it at 0.
    float dac = reg_vref +
                reg_dac_feedback * (reg_vref / reg_feedback_ground - (target - reg_vref) / reg_out_feedback);
    dac = std::clamp(dac, reg_dac_min, reg_dac_max);
    return static_cast<std::uint32_t>(std::trunc(dac * 255.0f / reg_dac_max)) & 0xFFu;
}

std::vector<std::uint32_t> trigger_engine_words(std::uint8_t engine, const std::vector<std::uint64_t>& steps)
{
    std::vector<std::uint32_t> words;
    // Eight bytes per step, two words per byte.
    words.reserve(steps.size() * 16);
    std::uint32_t address = 0;
    for (std::uint64_t step : steps) {
        for (int b = 0; b < 8; ++b) {
            const auto byte = static_cast<std::uint32_t>((step >> (8 * b)) & 0xFFu);
            // The address fills bits 0-10, the byte bits 11-18 and the write bit is 19 or 20. Byte
            // 0xAB at address 3 of engine 0 gives 0x060D5803, then 0x06055803. More than 256 steps
            // would run the address into the byte field.
            const std::uint32_t data = ((std::uint32_t{engine} + 1) << 19 | address | byte << 11) & 0xFFFFFFu;
            words.push_back(fpga_command(0x06, data));
            words.push_back(fpga_command(0x06, data & ~(3u << 19)));
            ++address;
        }
    }
    return words;
}

std::uint32_t trigger_setup_word(std::int64_t samples, std::int64_t post_trig_samples, std::size_t steps_a,
                                 std::size_t steps_b)
{
    // samples must not be zero. With 1000 samples, 900 of them post-trigger, the share is 25.5,
    // cut to 25.
    const float pre = static_cast<float>(samples - post_trig_samples);
    const auto share =
        static_cast<std::uint32_t>(std::trunc(pre * 255.0f / static_cast<float>(samples))) & 0xFFu;
    return fpga_command(0x05,
                        share << 16 | std::uint32_t(steps_b & 0xFF) << 8 | std::uint32_t(steps_a & 0xFF));
}

} // namespace hw

#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Command words the RM5 and PE6 FPGAs share: 32 bits, the command code in
// bits 24-31 and its data in bits 0-23.
namespace hw {

std::uint32_t fpga_command(std::uint8_t code, std::uint32_t data);

// DAC code of the logic-level regulator for mv millivolts; hw::exception
// HW_invalid_configration for a level not above its 0.5 V reference.
std::uint32_t adj_reg_code(std::uint16_t mv);

// The command-6 words that write the step words of trigger engine 0 (A) or
// 1 (B): per byte, lowest first, a strobe pair (with the engine's write bit,
// then without) at the next byte address.
std::vector<std::uint32_t> trigger_engine_words(std::uint8_t engine, const std::vector<std::uint64_t>& steps);

// Command 5: step counts of engines A and B and the pre-trigger share
// (samples - post) x 255 / samples in single precision.
std::uint32_t trigger_setup_word(std::int64_t samples, std::int64_t post_trig_samples, std::size_t steps_a,
                                 std::size_t steps_b);

} // namespace hw

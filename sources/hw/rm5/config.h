#pragma once

#include "hw/rm5/clock_divider.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace rm5 {

// Everything the user sets for one RM5 capture. A plain value: the workspace
// keeps one, copies it into the core at each start and stores its byte form
// in workspace files.
struct config_t
{
    // Industrial input options, sent whole with command 0x02.
    std::uint16_t inputs = 0;
    // How engines A and B combine: 0 "A or B", 1 "A => B", 2 "B => A",
    // 3 "A & B" (forced while an engine is off).
    std::uint32_t trig_sequence = 0;
    // TRIG IN impedance: 1 50 ohms, 0 100 kohms.
    std::uint8_t trig_in_50_ohm = 1;
    // Trigger-output pulse: 1 high level, 0 low level. Not in the byte form.
    std::uint8_t trig_out_level = 1;
    // Per engine A, B: external edge 1 rising, 0 falling; external trigger used.
    std::array<std::uint8_t, 2> ext_trig_polarity{{1, 1}};
    std::array<std::uint8_t, 2> ext_trig_enable{{0, 0}};
    // Time bases of engines A and B.
    std::array<clock_divider, 2> trig_clock{{clock_divider(125000000), clock_divider(125000000)}};
    // External trigger edge in place of the engines: 1 rising, 2 falling,
    // 3 both, 0 none.
    std::uint32_t ext_trig_edge = 0;
    clock_divider sample_clock{250000000, 125000000};
    // Sampling-clock source: 0 the internal clock, any other value the
    // external (state) clock. Not in the byte form.
    std::uint32_t ext_clock = 0;
    // Threshold supplies of channels 1-3, 4-6 and 7-9 in millivolts.
    std::array<std::uint16_t, 3> logic_level_mv{{3300, 3300, 3300}};
    std::uint64_t samples = 1000000;
    std::uint64_t post_trig_samples = 900000;
    // Write the control word with its run bit around arming.
    std::uint8_t run_bit_after_arm = 0;
};

// What the application lets an RM5 record hold.
namespace limits {
constexpr std::uint32_t sample_base_hz = 250000000;
constexpr std::uint32_t sample_alt_hz = 125000000;
constexpr std::uint32_t trigger_base_hz = 125000000;
// Input options: check boxes on bits 0 to 5, lists on bits 9 to 11.
constexpr std::uint16_t input_bits = 0x0E3F;
// The logic-level popup offers up to 5 V.
constexpr std::uint16_t max_logic_level_mv = 5000;
// The capture-period list goes up to 1T samples.
constexpr std::uint64_t max_samples = 1000000000000ULL;
// 0 "A or B" to 3 "A & B"; external edge 0 none to 3 both; clock mode 0 to 3.
constexpr std::uint32_t max_trig_sequence = 3;
constexpr std::uint32_t max_ext_trig_edge = 3;
constexpr std::uint32_t max_clock_mode = 3;
} // namespace limits

// The first field of the record outside what the application lets it hold,
// as a name for the log, or null when every field is within.
const char* limit_breach(const config_t& config);

// Appends the 82-byte form.
void serialize(const config_t& config, std::vector<std::uint8_t>& bytes);

// Reads the byte form at index and advances index. Tag 1 (no record) takes
// one byte and leaves the record as it is. A damaged form (unknown tag or
// version, too few bytes) throws std::runtime_error("invalid stream") and
// leaves record and index unchanged. trig_out_level and ext_clock keep their values.
void deserialize(config_t& config, const std::vector<std::uint8_t>& bytes, std::size_t& index);

bool operator==(const config_t& a, const config_t& b);

} // namespace rm5

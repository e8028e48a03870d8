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

// Appends the 82-byte form.
void serialize(const config_t& config, std::vector<std::uint8_t>& bytes);

// Reads the byte form at index and advances index. Tag 1 (no record) takes
// one byte and leaves the record as it is. A damaged form (unknown tag or
// version, too few bytes) throws std::runtime_error("invalid stream") and
// leaves record and index unchanged. trig_out_level and ext_clock keep their values.
void deserialize(config_t& config, const std::vector<std::uint8_t>& bytes, std::size_t& index);

bool operator==(const config_t& a, const config_t& b);

} // namespace rm5

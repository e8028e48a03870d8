#pragma once

#include "hw/pe6/clock_divider.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace pe6 {

// Everything the user sets for one PE6 capture. A plain value: the workspace
// keeps one, copies it into the core before each start and stores its byte
// form in workspace files.
struct config_t
{
    // How engines A and B combine: 0 "A or B", 1 "A => B", 2 "B => A",
    // 3 "A & B" (forced while a trigger slot is off).
    std::uint32_t trig_sequence = 0;
    std::array<clock_divider, 2> trig_clock{{clock_divider(125000000), clock_divider(125000000)}};
    clock_divider sample_clock{250000000, 125000000};
    // Logic level of the four inputs in millivolts (raised to 1200 at start).
    std::array<std::uint16_t, 1> logic_level_mv{{0}};
    std::int64_t samples = 1000000;
    std::int64_t post_trig_samples = 900000;
};

// What the application lets a PE6 record hold.
namespace limits {
constexpr std::uint32_t sample_base_hz = 250000000;
constexpr std::uint32_t sample_alt_hz = 125000000;
constexpr std::uint32_t trigger_base_hz = 125000000;
// The logic-level popup offers up to 5 V.
constexpr std::uint16_t max_logic_level_mv = 5000;
// The capture-period list goes up to 10G samples.
constexpr std::int64_t max_samples = 10000000000LL;
// 0 "A or B" to 3 "A & B".
constexpr std::uint32_t max_trig_sequence = 3;
} // namespace limits

// The first field of the record outside what the application lets it hold,
// as a name for the log, or null when every field is within.
const char* limit_breach(const config_t& config);

// Appends the 66-byte form.
void serialize(const config_t& config, std::vector<std::uint8_t>& bytes);

// Reads the byte form at index and advances index. A damaged form (another
// record or inner version, too few bytes) throws std::runtime_error("invalid
// stream") and leaves record and index unchanged.
void deserialize(config_t& config, const std::vector<std::uint8_t>& bytes, std::size_t& index);

bool operator==(const config_t& a, const config_t& b);

} // namespace pe6

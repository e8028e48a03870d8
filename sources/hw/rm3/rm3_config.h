#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace rm3 {

// Everything the user sets for one RM3 or RM3i capture. A plain value; the
// workspace keeps one and hands a copy to each capture.
struct config
{
    std::uint64_t samples = 20000000;
    std::uint64_t post_trig_samples = 18000000;
    // Time base of trigger engines A and B in Hz; the capture puts the
    // engines' own clocks here before it builds the frame.
    std::array<std::uint32_t, 2> trig_clock = {200000000, 200000000};
    // Channels 1-3, 4-6 and 7-9: 0 = 1.8 V, 1 = 2.5 V, 2 = 3.3 V, 4 = 5 V.
    std::array<std::uint8_t, 3> logic_level = {2, 2, 2};
    // Sample on edges of channel 9 instead of the internal 200 MHz clock.
    bool ext_clock = false;
    // Edge of channel 9 that takes a sample: 0 falling, 1 rising, 2 both.
    std::uint8_t ext_clock_edge = 0;
    bool control_bit5 = false;
    // Per engine A, B: external trigger in use, and its polarity (1 rising).
    std::array<std::uint8_t, 2> ext_trig_enable = {0, 0};
    std::array<std::uint8_t, 2> ext_trig_polarity = {1, 1};
    std::uint8_t trig_out_level = 1;
    // 0 "A or B", 1 "A => B", 2 "B => A", 3 "A & B".
    std::uint8_t trig_sequence = 0;
    // Input option of channels 1 to 6.
    std::array<bool, 6> input_termination = {false, false, false, false, false, false};
    // List choice of channels 6, 5 and 4 (RM3i industrial ports).
    std::array<bool, 3> industrial_port = {false, false, false};

    std::uint64_t pre_trigger_samples() const { return samples - post_trig_samples; }

    bool operator==(const config& other) const;
    bool operator!=(const config& other) const { return !(*this == other); }
};

// The fixed sampling period of the internal clock.
constexpr double sample_period_s = 5e-9;

// What the application lets an RM3 record hold.
namespace limits {
// The sample-count list of the dock goes up to 2T.
constexpr std::uint64_t max_samples = 2000000000000ULL;
// Logic levels: 0 = 1.8 V, 1 = 2.5 V, 2 = 3.3 V, 4 = 5 V.
constexpr std::array<std::uint8_t, 4> logic_levels = {0, 1, 2, 4};
// Edge of the external clock: 0 falling, 1 rising, 2 both.
constexpr std::uint8_t max_clock_edge = 2;
// 0 "A or B" to 3 "A & B".
constexpr std::uint8_t max_trig_sequence = 3;
} // namespace limits

// The first field of the record outside what the application lets it hold,
// as a name for the log, or null when every field is within.
const char* limit_breach(const config& cfg);

// Appends the 50-byte form kept in workspace files.
void serialize(const config& cfg, std::vector<std::uint8_t>& out);
// Reads the byte form at index and advances it. A short record, another
// version or a wrong magic word throws std::runtime_error("invalid stream")
// and leaves cfg and index as they were.
void deserialize(config& cfg, const std::vector<std::uint8_t>& in, std::uint64_t& index);

// The 16-bit divider of a trigger engine clock: 0 for 200 MHz, else
// 200 MHz / hz - 1. Above 100 MHz (but not 200 MHz) or 0 Hz throws
// std::runtime_error("Invalid clock value"); a clock so slow that the
// divider needs more than 16 bits (below 3052 Hz) throws hw::exception
// HW_invalid_configration.
std::uint32_t clock_divider(std::uint32_t hz);

// The configuration frame the FPGA receives, from the record and the device
// words of both trigger engines. Refused (hw::exception
// HW_invalid_configration): more than 255 steps in a list, a polarity or
// trigger-output option of 2, no samples or more post-trigger samples than
// samples, a record beyond its limits (limit_breach); a refused clock throws
// as clock_divider does.
std::vector<std::uint8_t> frame(const config& cfg, const std::vector<std::uint64_t>& steps_a,
                                const std::vector<std::uint64_t>& steps_b);
void frame(const config& cfg, const std::vector<std::uint64_t>& steps_a,
           const std::vector<std::uint64_t>& steps_b, std::vector<std::uint8_t>& out);

} // namespace rm3

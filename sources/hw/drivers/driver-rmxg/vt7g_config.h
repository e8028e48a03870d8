#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vt7g {

enum class state_clk_source_t : std::uint8_t {
    ch9 = 0,
    ch18 = 1,
};

enum class state_clk_mode_t : std::uint8_t {
    internal = 0,
    rising = 1,
    falling = 2,
    dual_edge = 3,
};

// One input bank of nine channels (the popups call it a probe).
struct bank_t
{
    std::uint16_t threshold_mv = 1650;
    std::uint16_t vout_mv = 3300;
    std::array<std::uint8_t, 9> mode_a{};
    std::array<std::uint8_t, 9> mode_b{};
};

struct engine_t
{
    std::uint32_t clock = 250000000;
    // 64-bit trigger words loaded into the engine.
    std::uint8_t steps = 0;
};

// A fast external trigger input.
struct fast_input_t
{
    bool ext_enable = false;
    bool ext_in_pol = true; // false falling, true rising edge
    bool ext_aux_a = false;
    bool ext_aux_b = false;
    std::uint32_t ext_value_a = 0;
    std::uint32_t ext_value_b = 0;
};

struct group_trigger_t
{
    std::array<engine_t, 2> engines{};
    std::array<fast_input_t, 2> fast{};
    // Engine A (0) and B (1) take their trigger from fast input 0 and 1.
    std::array<bool, 2> select_fast{};
    // 0 "A or B", 1 "A then B", 2 "B then A", 3 "A and B (in any order)".
    std::uint8_t sequence = 0;
    bool aux = false;
};

// The settings of one 18-channel capture core.
struct group_t
{
    std::array<bank_t, 2> banks{};
    state_clk_source_t state_clk_source = state_clk_source_t::ch9;
    state_clk_mode_t state_clk_mode = state_clk_mode_t::internal;
    std::uint8_t oci_aux_a = 0;
    bool oci_start_on_trigger = true;
    // Read from old pattern-generator blocks only, never written.
    std::uint16_t oci_legacy = 1;
    bool oci_loaded = true;
    std::uint32_t idle_levels = 0; // bit i = channel i of the core
    std::array<bool, 2> clk_out_enable{};
    std::array<std::uint64_t, 2> clk_out_value{};
    group_trigger_t trigger;
    bool master = false;
};

struct global_trigger_t
{
    bool aux = false;
    bool trig_out_polarity = true; // false falling, true rising edge
    // Only the low byte reaches the byte form.
    std::uint32_t engine_source = 1;
    std::uint16_t param = 1000;
};

// Every capture and pattern-generator setting of one VT7G device: one group
// entry per capture core, in core order, and the global settings.
struct config
{
    // groups_count entries (1 to 3), the last one master.
    explicit config(std::size_t groups_count = 1);

    std::vector<group_t> groups;
    std::uint8_t global_aux = 3;
    std::uint32_t sampling_rate = 250000000;
    std::uint64_t total_samples = 20000000;
    std::uint64_t post_trig_samples = 18000000;
    std::uint8_t run_flag_a = 0;
    std::uint8_t run_flag_b = 0;
    std::uint8_t oci_builder_active = 0;
    global_trigger_t global_trigger;
    bool v2_flag = false;

    // Group numbers 100 to 103 count from the last entry: 100 + j is the
    // entry at position n - 1 - j.
    // The number of the first master entry; std::out_of_range without one,
    // or when it lies at a position of 4 or more.
    std::uint32_t master_group_number() const;
    // std::out_of_range when the number names no entry.
    group_t& group(int number);
    const group_t& group(int number) const;
    group_t& master_group();
};

// What the application lets a VT7G record hold (the capabilities of every
// model take their voltage ranges from here).
namespace limits {
constexpr std::uint16_t vout_max_mv = 3300;
constexpr std::uint16_t vout_min_mv = 1800;
constexpr std::uint16_t threshold_max_mv = 3000;
constexpr std::uint16_t threshold_min_mv = 0;
// Mode bytes of a channel: mode_a 0 or 1, mode_b 0 to 2 (the io types).
constexpr std::uint8_t max_mode_a = 1;
constexpr std::uint8_t max_mode_b = 2;
// The sampling rate is 1 GHz divided by 1 to 255.
constexpr std::uint32_t clock_hz = 1000000000;
constexpr std::uint32_t max_clock_divider = 255;
// The capture-period list goes up to 1T samples.
constexpr std::uint64_t max_samples = 1000000000000ULL;
// The 18 channels of a capture core.
constexpr std::uint32_t idle_level_bits = 0x3FFFF;
constexpr std::uint8_t max_state_clk_mode = 3;
constexpr std::uint8_t max_sequence = 3;
} // namespace limits

// The first field of the record outside what the application lets it hold,
// as a name for the log, or null when every field is within. A record
// without a master group, or with its master at a position of 4 or more, is
// beyond them too.
const char* limit_breach(const config& cfg);
// The same for the fields of one group alone (banks, clock input,
// pattern-generator idle levels, trigger sequence).
const char* limit_breach(const group_t& group);

// The byte form (version 2), appended to out: 35 + 119 bytes per group.
void serialize(const config& cfg, std::vector<std::uint8_t>& out);

// Reads a byte form of version 1 or 2 at index and advances index past it.
// The record keeps its number of entries, run_flag_a, run_flag_b,
// oci_builder_active and oci_legacy (unless the data has an old
// pattern-generator block). Data that is short or breaks the form is refused
// with std::runtime_error("invalid stream"); cfg and index are then
// unchanged.
void deserialize(config& cfg, const std::vector<std::uint8_t>& data, std::size_t& index);

// The blocks of one group as the byte form has them, each with its version
// or marker byte: an input bank, and the pattern-generator block.
void append_bank_block(const bank_t& bank, std::vector<std::uint8_t>& out);
void append_oci_block(const group_t& group, std::vector<std::uint8_t>& out);

// The record with the rules of a capture configuration applied: every slave
// core takes the master's trigger output on its fast input 0, and the
// master's engine A takes fast input 0 when that is selected and enabled.
// A record without a master, or whose master selects fast input 0 with fast
// input 1 in use or the wrong polarity, is refused with hw::exception 5.
config apply_capture_rules(const config& cfg);

} // namespace vt7g

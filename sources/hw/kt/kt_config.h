#pragma once

#include "hw/device_identification.h"

#include <array>
#include <cstdint>
#include <vector>

namespace kt {

// The run mode of a KT device; the values are those of its mode command.
enum class opmode : std::uint8_t {
    capture = 1,
    gen = 2,      // play the pattern in a loop
    mixed = 3,    // capture and play
    gen_once = 7, // play the pattern once
};

// What the user sets for one run of a KT device. The sample memory holds
// cap_depth samples of capture area followed by gen_depth samples of pattern
// area, four samples (one per channel nibble) per 16-bit word.
struct config
{
    // The defaults of a model; any code but KT2, KT3 and KT4 gives the KT1 values.
    explicit config(hw::model_t model = hw::model_t{});

    std::uint32_t clk = 25000000;       // sampling rate, Hz
    std::uint32_t trig_clk = 200000000; // trigger engine clock, Hz
    std::uint64_t cap_depth = 256000;
    std::uint64_t gen_depth = 0;
    std::uint64_t post_trig_depth = 230400;
    std::array<std::uint8_t, 2> diff_pair{};   // channels 1-2, channels 3-4
    std::array<std::uint8_t, 4> probe_mode{};  // 0 input, 1 push-pull, 2 open drain
    std::array<std::uint8_t, 4> pull_enable{}; // internal 10 kOhm resistor on
    std::array<std::uint8_t, 4> pull_down{};   // resistor direction: 0 up, 1 down
    double target_voltage = 3.3;
    std::uint8_t control_bit4 = 0;
    opmode mode = opmode::capture;
    std::uint8_t cap_side = 1;
    std::uint8_t gen_side = 1;

    // cap_depth - post_trig_depth + 4.
    std::uint64_t pre_trig_depth() const;
    std::int64_t pre_trig_words() const;
    std::int64_t depth_words() const;

    // The largest word count the frame's 20-bit end-of-pattern and
    // post-trigger fields carry.
    static constexpr std::uint64_t max_frame_words = 0xFFFFF;

    // The configuration frame (0xF1, 24 bytes, then 0xF4 and the trigger
    // words when there are any). hw::exception HW_invalid_configration for
    // a record beyond its limits (limit_breach), more than 255 words, a
    // depth that is not a multiple of 4, a post-trigger depth under a tenth
    // of cap_depth / 4 or a depth beyond max_frame_words; std::runtime_error
    // "Invalid clock value" for a clock the device cannot make.
    static std::vector<std::uint8_t> frame(const config& c, const std::vector<std::uint32_t>& trigger_words);
    // 0 for 200 MHz, else the divider from 100 MHz in bits 16-31 with bit 0 set.
    static std::uint32_t clock_code(std::uint32_t hz);
    // Frame bytes 20 and 21 for a logic voltage.
    static std::uint8_t threshold_code(double volts);
    static std::uint8_t level_code(double volts);
};

// What the application lets a KT record hold, whatever the model.
namespace limits {
// The clocks: the undivided 200 MHz, or 100 MHz divided down to this (the
// divider has 16 bits).
constexpr std::uint32_t undivided_hz = 200000000;
constexpr std::uint32_t divided_max_hz = 100000000;
constexpr std::uint32_t min_rate_hz = 2000;
// The logic voltages the models offer (1.8, 2.8, 3.3, 3.6 and 5.0 V).
constexpr double min_voltage = 1.6;
constexpr double max_voltage = 5.0;
// probe_mode: 0 input, 1 push-pull, 2 open drain.
constexpr std::uint8_t max_probe_mode = 2;
} // namespace limits

// The first field of the record outside what the application lets it hold,
// as a name for the log, or null when every field is within. The form
// with a model also holds the record to the model's capabilities (memory,
// fastest rate, differential pairs, open drain, pull resistors, adjustable
// voltage).
const char* limit_breach(const config& c);
const char* limit_breach(const config& c, hw::model_t model);

// The 63-byte workspace form, appended to out.
void serialize(const config& c, std::vector<std::uint8_t>& out);
// Reads the form at index and moves index past it. A short form, another
// version or a wrong magic word throws std::runtime_error "invalid stream"
// and leaves the record and index as they were.
void deserialize(config& c, const std::vector<std::uint8_t>& in, std::uint64_t& index);

} // namespace kt

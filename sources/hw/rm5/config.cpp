/*
 * Checks a capture configuration against its limits and turns it into bytes and back. serialize
 * and deserialize walk the fields in one fixed order, with no names or lengths in between, so a
 * change to one must be matched in the other. Ranges are a separate matter: limit_breach tests
 * them, while deserialize takes the plain fields as they come.
 */
#include "hw/rm5/config.h"

#include "hw/byte_form_reader.h"
#include "vel_cpp/utils/serdes.h"

#include <stdexcept>

namespace rm5 {

namespace {

constexpr std::uint8_t tag_absent = 1;
constexpr std::uint8_t tag_present = 2;
constexpr std::uint8_t record_version = 1;

using byte_vector = std::vector<std::uint8_t>;

template <typename T>
void put(byte_vector& out, T value)
{
    serdes::serialize(out, value);
}

} // namespace

const char* limit_breach(const config_t& config)
{
    // Catches bits set outside 0x0E3F, that is bits 6 to 8 and 12 to 15: 0x0040 is refused, 0x0201
    // passes.
    if ((config.inputs & ~limits::input_bits) != 0)
        return "inputs";
    if (config.trig_sequence > limits::max_trig_sequence)
        return "trig_sequence";
    if (config.trig_in_50_ohm > 1)
        return "trig_in_50_ohm";
    if (config.trig_out_level > 1)
        return "trig_out_level";
    for (std::size_t engine = 0; engine < 2; ++engine) {
        if (config.ext_trig_polarity[engine] > 1)
            return "ext_trig_polarity";
        if (config.ext_trig_enable[engine] > 1)
            return "ext_trig_enable";
        // Set from the trigger engine at every start: its clocks and range only.
        if (!hw::runs_from(config.trig_clock[engine], limits::trigger_base_hz, 0))
            return "trig_clock";
    }
    if (config.ext_trig_edge > limits::max_ext_trig_edge)
        return "ext_trig_edge";
    if (!hw::divides_into(config.sample_clock, limits::sample_base_hz, limits::sample_alt_hz))
        return "sample_clock";
    if (config.ext_clock > limits::max_clock_mode)
        return "ext_clock";
    for (std::uint16_t level : config.logic_level_mv) {
        if (level > limits::max_logic_level_mv)
            return "logic_level_mv";
    }
    if (config.samples == 0 || config.samples > limits::max_samples)
        return "samples";
    // Keeps samples minus post_trig_samples, the pre-trigger part, from wrapping below zero; the
    // defaults leave 1000000 - 900000 = 100000.
    if (config.post_trig_samples > config.samples)
        return "post_trig_samples";
    if (config.run_bit_after_arm > 1)
        return "run_bit_after_arm";
    return nullptr;
}

void serialize(const config_t& config, std::vector<std::uint8_t>& bytes)
{
    put(bytes, tag_present);
    put(bytes, config.inputs);
    // The version follows inputs, not the tag, so a reader must take inputs before it can check
    // the version.
    put(bytes, record_version);
    put(bytes, config.trig_sequence);
    put(bytes, config.trig_in_50_ohm);
    for (std::size_t engine = 0; engine < 2; ++engine) {
        put(bytes, config.ext_trig_polarity[engine]);
        put(bytes, config.ext_trig_enable[engine]);
        serialize(config.trig_clock[engine], bytes);
    }
    put(bytes, config.ext_trig_edge);
    serialize(config.sample_clock, bytes);
    for (std::uint16_t level : config.logic_level_mv) {
        put(bytes, level);
    }
    put(bytes, config.samples);
    put(bytes, config.post_trig_samples);
    put(bytes, config.run_bit_after_arm);
}

void deserialize(config_t& config, const std::vector<std::uint8_t>& bytes, std::size_t& index)
{
    // The reader moves its own position; index is written just on the two paths that succeed, so a
    // throw leaves it at the start of the record.
    hw::byte_form_reader in(bytes, index);
    const auto tag = in.next<std::uint8_t>();
    if (tag == tag_absent) {
        index = in.index();
        return;
    }
    if (tag != tag_present) {
        throw std::runtime_error("invalid stream");
    }
    // Fields go into a copy, so a form that breaks off halfway cannot leave config half replaced.
    // Starting from config instead of defaults is what carries over trig_out_level and ext_clock,
    // which the bytes lack.
    config_t read = config;
    read.inputs = in.next<std::uint16_t>();
    in.expect(record_version);
    read.trig_sequence = in.next<std::uint32_t>();
    read.trig_in_50_ohm = in.next<std::uint8_t>();
    for (std::size_t engine = 0; engine < 2; ++engine) {
        read.ext_trig_polarity[engine] = in.next<std::uint8_t>();
        read.ext_trig_enable[engine] = in.next<std::uint8_t>();
        deserialize(read.trig_clock[engine], in);
    }
    read.ext_trig_edge = in.next<std::uint32_t>();
    deserialize(read.sample_clock, in);
    for (std::uint16_t& level : read.logic_level_mv) {
        level = in.next<std::uint16_t>();
    }
    read.samples = in.next<std::uint64_t>();
    read.post_trig_samples = in.next<std::uint64_t>();
    read.run_bit_after_arm = in.next<std::uint8_t>();
    config = read;
    index = in.index();
}

// Compares trig_out_level and ext_clock too, although the byte form omits them: a record with
// ext_clock 1, stored and read into a default one, comes back with 0 and is unequal.
bool operator==(const config_t& a, const config_t& b)
{
    return a.inputs == b.inputs && a.trig_sequence == b.trig_sequence &&
           a.trig_in_50_ohm == b.trig_in_50_ohm && a.trig_out_level == b.trig_out_level &&
           a.ext_trig_polarity == b.ext_trig_polarity && a.ext_trig_enable == b.ext_trig_enable &&
           a.trig_clock == b.trig_clock && a.ext_trig_edge == b.ext_trig_edge &&
           a.sample_clock == b.sample_clock && a.ext_clock == b.ext_clock &&
           a.logic_level_mv == b.logic_level_mv && a.samples == b.samples &&
           a.post_trig_samples == b.post_trig_samples && a.run_bit_after_arm == b.run_bit_after_arm;
}

} // namespace rm5

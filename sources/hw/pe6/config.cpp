/*
 * Checks, stores, reads back and compares the PE6 capture settings. The byte form opens with two
 * version bytes, followed by the fields in one fixed order that serialize and deserialize must
 * share. Reading checks the form but not the ranges of the values; those are limit_breach's job.
 */
#include "hw/pe6/config.h"

#include "hw/byte_form_reader.h"
#include "vel_cpp/utils/serdes.h"

namespace pe6 {

namespace {

constexpr std::uint8_t pe6_record_version = 1;
constexpr std::uint8_t pe6_sequence_version = 1;

} // namespace

const char* limit_breach(const config_t& config)
{
    if (config.trig_sequence > limits::max_trig_sequence)
        return "trig_sequence";
    // Set from the trigger slots at every start: their clocks and range only.
    for (const clock_divider& clock : config.trig_clock) {
        if (!hw::runs_from(clock, limits::trigger_base_hz, 0))
            return "trig_clock";
    }
    if (!hw::divides_into(config.sample_clock, limits::sample_base_hz, limits::sample_alt_hz))
        return "sample_clock";
    if (config.logic_level_mv[0] > limits::max_logic_level_mv)
        return "logic_level_mv";
    if (config.samples <= 0 || config.samples > limits::max_samples)
        return "samples";
    // Both ends are allowed: 0 keeps only pre-trigger samples, and a value equal to samples keeps
    // none.
    if (config.post_trig_samples < 0 || config.post_trig_samples > config.samples)
        return "post_trig_samples";
    return nullptr;
}

// The 66 bytes are 2 for the versions, 4 for the sequence, 3 clocks of 14, 2 for the level and 8
// for each sample count.
void serialize(const config_t& config, std::vector<std::uint8_t>& bytes)
{
    serdes::serialize(bytes, pe6_record_version);
    serdes::serialize(bytes, pe6_sequence_version);
    serdes::serialize(bytes, config.trig_sequence);
    for (const clock_divider& clock : config.trig_clock) {
        serialize(clock, bytes);
    }
    serialize(config.sample_clock, bytes);
    serdes::serialize(bytes, config.logic_level_mv[0]);
    serdes::serialize(bytes, config.samples);
    serdes::serialize(bytes, config.post_trig_samples);
}

void deserialize(config_t& config, const std::vector<std::uint8_t>& bytes, std::size_t& index)
{
    hw::byte_form_reader in(bytes, index);
    // Fields are read into a copy, and both outputs change only after the last read has succeeded.
    config_t read = config;
    in.expect(pe6_record_version);
    in.expect(pe6_sequence_version);
    read.trig_sequence = in.next<std::uint32_t>();
    for (clock_divider& clock : read.trig_clock) {
        deserialize(clock, in);
    }
    deserialize(read.sample_clock, in);
    read.logic_level_mv[0] = in.next<std::uint16_t>();
    read.samples = in.next<std::int64_t>();
    read.post_trig_samples = in.next<std::int64_t>();
    config = read;
    index = in.index();
}

// A field added to the record must be added here too, or configurations differing only in it
// compare equal.
bool operator==(const config_t& a, const config_t& b)
{
    return a.trig_sequence == b.trig_sequence && a.trig_clock == b.trig_clock &&
           a.sample_clock == b.sample_clock && a.logic_level_mv == b.logic_level_mv &&
           a.samples == b.samples && a.post_trig_samples == b.post_trig_samples;
}

} // namespace pe6

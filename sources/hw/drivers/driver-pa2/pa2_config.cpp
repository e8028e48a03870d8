/*
 * Turns the PA2 capture record into its fixed byte form and back, and checks its ranges. serialize
 * and deserialize must walk the fields in the same order, since the bytes carry no tags.
 * deserialize tests only the version and the magic word; judging the values is left to
 * limit_breach.
 */
#include "hw/drivers/driver-pa2/pa2_config.h"

#include "vel_cpp/utils/serdes.h"

#include <stdexcept>

namespace pa2 {

// The bytes add up as 1 version + 8 + 8 sample counts + 4 rate + 2 voltage + 1 run + 4 magic = 28.
void config::serialize(std::vector<std::uint8_t>& out) const
{
    serdes::serialize(out, version);
    serdes::serialize(out, total_samples);
    serdes::serialize(out, post_trigger_samples);
    serdes::serialize(out, sampling_rate);
    serdes::serialize(out, target_voltage);
    serdes::serialize(out, run);
    serdes::serialize(out, magic);
}

void config::deserialize(const std::uint8_t* src, std::size_t size, std::size_t& index)
{
    // Read into a copy: a refused form leaves the caller's record whole.
    config read;
    std::size_t at = index;
    std::uint8_t form_version = 0;
    std::uint32_t form_magic = 0;
    try {
        serdes::deserialize(src, size, at, form_version);
        if (form_version != version) {
            throw std::runtime_error("invalid stream");
        }
        serdes::deserialize(src, size, at, read.total_samples);
        serdes::deserialize(src, size, at, read.post_trigger_samples);
        serdes::deserialize(src, size, at, read.sampling_rate);
        serdes::deserialize(src, size, at, read.target_voltage);
        serdes::deserialize(src, size, at, read.run);
        serdes::deserialize(src, size, at, form_magic);
    } catch (const std::out_of_range&) {
        // Running out of bytes becomes the same error as a wrong version, so callers have one type
        // to handle.
        throw std::runtime_error("invalid stream");
    }
    if (form_magic != magic) {
        throw std::runtime_error("invalid stream");
    }
    *this = read;
    index = at;
}

const char* limit_breach(const config& cfg)
{
    if (cfg.total_samples == 0 || cfg.total_samples > limits::max_samples)
        return "total_samples";
    // Equal counts pass and mean a capture without pre-trigger samples.
    if (cfg.post_trigger_samples > cfg.total_samples)
        return "post_trigger_samples";
    if (cfg.sampling_rate < limits::min_rate_hz || cfg.sampling_rate > limits::max_rate_hz)
        return "sampling_rate";
    if (cfg.target_voltage < limits::min_voltage_mv || cfg.target_voltage > limits::max_voltage_mv)
        return "target_voltage";
    if (cfg.run > 1)
        return "run";
    return nullptr;
}

} // namespace pa2

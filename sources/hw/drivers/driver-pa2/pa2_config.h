#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pa2 {

// The capture configuration of a PA2 device. Its byte form is both what a
// workspace file stores and what the configuration command carries: 28
// bytes, little-endian, version 1 first and the magic word last.
struct config
{
    // Samples of a capture, trigger included; the pre-trigger part is
    // total_samples - post_trigger_samples.
    std::uint64_t total_samples = 1000000;
    std::uint64_t post_trigger_samples = 900000;
    std::uint32_t sampling_rate = 1000000; // Hz
    std::uint16_t target_voltage = 3300;   // mV, logic level of the inputs
    // 1 arms the device, 0 stops it; only the capture run sets it.
    std::uint8_t run = 0;

    static constexpr std::size_t byte_size = 28;
    static constexpr std::uint8_t version = 1;
    static constexpr std::uint32_t magic = 0xAABBCCDD;

    // Appends the byte form.
    void serialize(std::vector<std::uint8_t>& out) const;
    // Reads a byte form at index and advances index past it. A short form,
    // another version or another magic word is refused with
    // std::runtime_error("invalid stream"); the record and index are then
    // unchanged.
    void deserialize(const std::uint8_t* src, std::size_t size, std::size_t& index);
    void deserialize(const std::vector<std::uint8_t>& src, std::size_t& index)
    {
        deserialize(src.data(), src.size(), index);
    }

    bool operator==(const config& other) const
    {
        return total_samples == other.total_samples && post_trigger_samples == other.post_trigger_samples &&
               sampling_rate == other.sampling_rate && target_voltage == other.target_voltage &&
               run == other.run;
    }
    bool operator!=(const config& other) const { return !(*this == other); }
};

// What the application lets a PA2 record hold.
namespace limits {
// The capture-period list goes up to 1T samples.
constexpr std::uint64_t max_samples = 1000000000000ULL;
// The rate list offers 1, 5, 10 and 25 MHz; the voltage list 1.8, 2.5 and 3.3 V.
constexpr std::uint32_t min_rate_hz = 1000000;
constexpr std::uint32_t max_rate_hz = 25000000;
constexpr std::uint16_t min_voltage_mv = 1800;
constexpr std::uint16_t max_voltage_mv = 3300;
} // namespace limits

// The first field of the record outside what the application lets it hold,
// as a name for the log, or null when every field is within.
const char* limit_breach(const config& cfg);

} // namespace pa2

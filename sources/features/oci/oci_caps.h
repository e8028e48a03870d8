#pragma once

#include <atomic>
#include <cstdint>

namespace oci {

// What the pattern generator of one model variant can do. Fixed when the
// core is built; all but the loop margin are atomic for the readers on other
// threads. The further byte belongs to the device family.
struct caps
{
    static constexpr std::uint16_t variant_vt7l = 7731;
    static constexpr std::uint16_t variant_vt7h = 7733;

    // Only the VT7L and VT7H play patterns; another variant is a caller's
    // error.
    explicit caps(std::uint16_t model_variant);
    caps(const caps&) = delete;
    caps& operator=(const caps&) = delete;

    // Words needed between two loop starts.
    std::uint8_t loop_margin = 3;
    std::atomic<double> sample_period_s{8e-9};
    std::atomic<std::uint8_t> channels{0};
    std::atomic<std::uint8_t> banks{0}; // of 9 channels
    std::atomic<std::uint8_t> max_nested_loops{3};
    // Width of the device's program repeat counter.
    std::atomic<std::uint8_t> repeat_counter_bits{28};
    std::atomic<std::uint8_t> hold_bits{9};
    std::atomic<std::uint8_t> further_byte_2{9};
    // Width of the clock outputs' divider.
    std::atomic<std::uint8_t> clock_divider_bits{24};
    std::atomic<std::uint32_t> max_chunk_size{57500}; // words
    std::atomic<std::uint16_t> highest_voltage_mv{3300};
    std::atomic<std::uint16_t> lowest_voltage_mv{1800};
};

} // namespace oci

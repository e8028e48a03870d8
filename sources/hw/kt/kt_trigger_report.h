#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace kt {

struct config;

// The 3-byte report a KT device sends when its trigger has fired: bits 4-23
// give the memory word that holds the trigger, bits 0-3 mark its sample.
struct trigger_report
{
    std::uint32_t trig_addr = 0; // trigger word + 1
    std::uint32_t trig_frac = 0; // highest set bit of bits 1-3, else 0
};

// std::out_of_range for fewer than 3 bytes.
trigger_report decode_trigger_report(const std::vector<std::uint8_t>& bytes);

// Where the captured data lies in the memory stream: the stream byte of the
// first pre-trigger sample, and the trigger's index counted from that sample.
struct data_location
{
    std::int64_t origin_bytes = 0;
    std::uint32_t trig_index = 0;
};

// The capture area is a ring of cap_depth / 4 + 1 words (the device's address
// limit is inclusive) of which the stream carries the first cap_depth / 4.
// No value when the report puts the trigger or the first pre-trigger word
// outside that ring, or the trigger before the first decoded sample, and
// none for depths no frame carries (see config::frame).
std::optional<data_location> locate_data(const config& c, const trigger_report& report);

} // namespace kt

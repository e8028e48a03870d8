/*
 * Turns the device's raw trigger report into a position in the captured stream: the bytes are
 * decoded to a word address and a sample mark, which are then combined with the configured depths,
 * giving no location when they do not fit.
 */
#include "hw/kt/kt_trigger_report.h"

#include "hw/kt/kt_config.h"

namespace kt {

trigger_report decode_trigger_report(const std::vector<std::uint8_t>& bytes)
{
    const std::uint32_t t = static_cast<std::uint32_t>(bytes.at(0)) |
                            static_cast<std::uint32_t>(bytes.at(1)) << 8 |
                            static_cast<std::uint32_t>(bytes.at(2)) << 16;
    trigger_report report;
    // Bytes 0x48, 0x06, 0x00 give t = 0x648, so trig_addr is 101 and trig_frac 3.
    report.trig_addr = (t >> 4) + 1;
    if (t & 0x8)
        report.trig_frac = 3;
    else if (t & 0x4)
        report.trig_frac = 2;
    else if (t & 0x2)
        report.trig_frac = 1;
    return report;
}

std::optional<data_location> locate_data(const config& c, const trigger_report& report)
{
    // Depths no frame carries (a damaged record) give no location rather
    // than arithmetic beyond the ring's range.
    if (c.cap_depth / 4 > config::max_frame_words || c.post_trig_depth > c.cap_depth + 4)
        return std::nullopt;
    const std::int64_t depth_words = c.depth_words();
    const std::int64_t trig_addr = report.trig_addr;
    if (trig_addr > depth_words + 1)
        return std::nullopt;
    std::int64_t origin = trig_addr - c.pre_trig_words();
    if (origin < 0)
        origin += depth_words + 1;
    if (origin < 0 || origin > depth_words)
        return std::nullopt;
    const std::int64_t origin_bytes = 2 * origin;
    // With depth_words 64000, pre_trig_words 6401 and trig_addr 101, origin is -6300, wrapped to
    // 57701. The distance 202 - 115402 is negative and gains 128000, not 128002, as the stream
    // lacks the ring's last word: 12800 bytes, index 25597.
    std::int64_t bytes_to_trig = 2 * trig_addr - origin_bytes;
    if (bytes_to_trig < 0)
        bytes_to_trig += 2 * depth_words;
    if (2 * bytes_to_trig <= static_cast<std::int64_t>(report.trig_frac))
        return std::nullopt;
    data_location location;
    location.origin_bytes = origin_bytes;
    location.trig_index = static_cast<std::uint32_t>(2 * bytes_to_trig - report.trig_frac);
    return location;
}

} // namespace kt

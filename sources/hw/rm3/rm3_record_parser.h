#pragma once

#include "hw/zelvaro_capture/logic_trs.h"

#include <cstddef>
#include <cstdint>

namespace rm3 {

using record_t = hw::logic_trs<std::uint16_t, std::uint8_t>;

// The FPGA's two-byte record: b0 bit 7 = after the trigger, b0 bits 6..0 =
// channels 9 to 3, b1 bits 7..6 = channels 2 and 1, b1 bits 5..0 = sample
// periods since the previous record.
inline record_t decode_record(std::uint8_t b0, std::uint8_t b1)
{
    record_t r;
    r.word = static_cast<std::uint16_t>(((b0 & 0x7Fu) << 2) | (b1 >> 6));
    r.delay = static_cast<std::uint8_t>(b1 & 0x3Fu);
    r.is_trigger = static_cast<std::uint8_t>(b0 >> 7);
    return r;
}

// Turns one capture's record stream into sink records and counts the
// samples after the trigger. With the internal clock every record is taken
// as it is; with the external clock a record is a sample only at the chosen
// edge of channel 9 (delay 1), and the first record counts as an edge for
// "both edges".
class record_parser
{
public:
    record_parser(bool ext_clock, std::uint8_t ext_clock_edge, std::uint64_t post_trig_samples)
        : ext_clock_(ext_clock), edge_(ext_clock_edge), post_trig_samples_(post_trig_samples)
    {}

    // Parses the whole records of the buffer in order, handing each taken
    // one to hand_over(record_t&), and stops after the record with which the
    // post-trigger count is reached. Returns the bytes parsed.
    template <typename HandOver>
    std::size_t parse(const std::uint8_t* bytes, std::size_t size, HandOver&& hand_over)
    {
        std::size_t i = 0;
        while (i + 1 < size) {
            record_t r = decode_record(bytes[i], bytes[i + 1]);
            i += 2;
            last_triggered_ = r.is_trigger != 0;
            if (!ext_clock_) {
                hand_over(r);
                if (r.is_trigger)
                    count_ += r.delay;
            } else {
                const int level = (r.word >> 8) & 1;
                if (takes(level)) {
                    r.delay = 1;
                    hand_over(r);
                    if (r.is_trigger)
                        count_ += 1;
                }
                previous_level_ = level;
            }
            if (complete())
                break;
        }
        return i;
    }

    // Samples after the trigger so far.
    std::uint64_t post_trigger_count() const { return count_; }
    bool complete() const { return count_ >= post_trig_samples_; }
    bool last_record_triggered() const { return last_triggered_; }
    // Percent of the post-trigger samples received, at most 100.
    std::uint8_t percent() const;

private:
    bool takes(int level) const
    {
        switch (edge_) {
        case 0:
            return previous_level_ == 1 && level == 0;
        case 1:
            return previous_level_ == 0 && level == 1;
        case 2:
            return level != previous_level_;
        default:
            return false;
        }
    }

    bool ext_clock_;
    std::uint8_t edge_;
    std::uint64_t post_trig_samples_;
    std::uint64_t count_ = 0;
    int previous_level_ = -1; // none yet
    bool last_triggered_ = false;
};

} // namespace rm3

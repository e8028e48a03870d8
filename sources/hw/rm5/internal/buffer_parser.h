#pragma once

#include "hw/zelvaro_capture/logic_trs.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace rm5 {

// Turns the RM5's 16-byte device records into capture records. A device
// record holds twelve 10-bit slots in bytes 0-14 (one little-endian bit
// stream; slot bits 0-8 the nine channel levels of one sample, bit 9 set at
// and after the trigger) and in byte 15 the record marker (bit 7) with a
// repeat count r (bits 0-6): r x 12 samples unchanged since the previous
// record's last slot come before this record's first slot. Every slot gives
// one record (delay 1, the first slot of a record r x 12 + 1). The first 13
// pre-trigger slots after construction or reset are dropped: the device's
// first samples are not settled yet.
class buffer_parser
{
public:
    using record_t = hw::logic_trs<std::uint16_t, std::uint32_t>;
    static constexpr std::size_t record_size = 16;

    explicit buffer_parser(std::function<void(record_t&)> callback);

    // Parses every whole record; a partial record at the end is kept and
    // completed by the next buffer. A record without its marker bit throws
    // hw::exception HW_no_data (the device stream is broken); the records
    // before it have been handed on.
    void parse(const std::uint8_t* data, std::size_t size);
    void parse(const std::vector<std::uint8_t>& bytes) { parse(bytes.data(), bytes.size()); }

    void reset();
    // The twelve slots of the record at data, continuing the current delay.
    void parse_slots(const std::uint8_t* data);

    // Sum of the delays of the trigger-flagged slots.
    std::uint64_t post_trigger_total() const { return post_trigger_total_; }

private:
    void parse_record(const std::uint8_t* data);

    std::function<void(record_t&)> callback_;
    std::uint64_t post_trigger_total_ = 0;
    std::uint8_t bit_offset_ = 0;
    record_t current_;
    std::uint64_t warmup_ = 0;
    std::vector<std::uint8_t> partial_;
};

} // namespace rm5

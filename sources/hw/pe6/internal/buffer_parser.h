#pragma once

#include "hw/zelvaro_capture/logic_trs.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace pe6 {

// Turns the PE6's 8-byte sample records into capture records. Bytes 0-6 hold
// ten 5-bit slots in one little-endian bit stream (slot bits 0-3 the four
// channel levels of one sample, bit 4 the trigger); byte 7 holds the record
// marker (bit 7) and a repeat count n (bits 0-6): n x 10 samples unchanged
// since the previous record's last slot come before this record's first
// slot. Every slot gives one record (delay 1, the first slot of a record
// n x 10 + 1). The first 41 trigger-clear slots of a run are dropped (the
// device's first samples are not settled yet); a trigger slot always goes
// on, so the trigger is never lost.
class buffer_parser
{
public:
    using record_t = hw::logic_trs<std::uint8_t, std::uint32_t>;
    static constexpr std::size_t record_size = 8;

    explicit buffer_parser(std::function<void(record_t&)> callback);

    // Parses every whole record of what is pending plus bytes; fewer than 8
    // bytes left wait for the next call. With force every record handed on
    // carries the trigger flag (a run without trigger steps). A record
    // without its marker bit throws hw::exception HW_no_data (the stream is
    // out of step); the records before it have been handed on.
    void parse(const std::vector<std::uint8_t>& bytes, bool force);
    std::size_t pending() const { return pending_.size(); }

    void reset();
    // The ten slots of the record at data, continuing the current delay.
    void parse_slots(const std::uint8_t* data, bool force);

private:
    std::function<void(record_t&)> callback_;
    std::uint8_t bit_offset_ = 0;
    record_t current_;
    std::uint64_t warmup_ = 0;
    std::vector<std::uint8_t> pending_;
};

} // namespace pe6

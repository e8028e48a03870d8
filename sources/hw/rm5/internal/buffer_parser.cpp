/*
 * Cuts a byte stream that arrives in pieces of any size into records and hands their slots to the
 * callback one by one. Partial bytes, warm-up count and trigger total carry over between calls, so
 * buffers must come in stream order, with a reset before a new stream.
 */
#include "hw/rm5/internal/buffer_parser.h"

#include "hw/exception.h"

#include <algorithm>

namespace rm5 {

namespace {

constexpr std::uint8_t record_marker = 0x80;
constexpr std::uint8_t repeat_mask = 0x7F;
constexpr unsigned slots_per_record = 12;
// Pre-trigger slots dropped after a reset, and where the count stops.
constexpr std::uint64_t warmup_slots = 12;
// The drop test runs before the count goes up, so counts 0 to 12 are the thirteen dropped slots.
// The limit must stay above warmup_slots, or no pre-trigger slot would ever pass.
constexpr std::uint64_t warmup_limit = 50;

} // namespace

buffer_parser::buffer_parser(std::function<void(record_t&)> callback) : callback_(std::move(callback)) {}

void buffer_parser::reset()
{
    post_trigger_total_ = 0;
    bit_offset_ = 0;
    warmup_ = 0;
    partial_.clear();
}

void buffer_parser::parse(const std::uint8_t* data, std::size_t size)
{
    std::size_t position = 0;
    if (!partial_.empty()) {
        const std::size_t missing = record_size - partial_.size();
        const std::size_t taken = std::min(missing, size);
        partial_.insert(partial_.end(), data, data + taken);
        position = taken;
        if (partial_.size() < record_size) {
            return;
        }
        // Swapping empties partial_ before parsing, so a throw there does not leave the finished
        // record behind for the next call.
        std::vector<std::uint8_t> whole;
        whole.swap(partial_);
        parse_record(whole.data());
    }
    for (; size - position >= record_size; position += record_size) {
        parse_record(data + position);
    }
    partial_.assign(data + position, data + size);
}

void buffer_parser::parse_record(const std::uint8_t* data)
{
    const std::uint8_t last = data[record_size - 1];
    if ((last & record_marker) == 0) {
        throw hw::exception(hw::HW_no_data);
    }
    bit_offset_ = 0;
    // A last byte of 0x83 gives 3 x 12 = 36; the first slot then adds its own 1, making 37.
    current_.delay = static_cast<std::uint32_t>(last & repeat_mask) * slots_per_record;
    parse_slots(data);
}

void buffer_parser::parse_slots(const std::uint8_t* data)
{
    std::size_t p = 0;
    for (unsigned slot = 0; slot < slots_per_record; ++slot) {
        // Slots start at bit offsets 0, 2, 4 and 6 of successive bytes, then one byte is skipped:
        // four slots fill five bytes. The twelfth reads bytes 13 and 14, so the marker byte stays
        // out.
        const unsigned v = (unsigned{data[p]} >> bit_offset_) | (unsigned{data[p + 1]} << (8 - bit_offset_));
        current_.word = static_cast<std::uint16_t>(v & 0x1FFu);
        current_.is_trigger = static_cast<std::uint8_t>((v >> 9) & 1u);
        bit_offset_ = static_cast<std::uint8_t>(bit_offset_ + 2);
        if (bit_offset_ > 7) {
            bit_offset_ = 0;
            p += 2;
        } else {
            p += 1;
        }
        current_.delay += 1;
        // A trigger slot always goes on: dropping it would move the trigger.
        if (warmup_ > warmup_slots || current_.is_trigger) {
            // The callback gets a copy it may change; current_ is still needed below.
            record_t handed = current_;
            callback_(handed);
        }
        if (current_.is_trigger) {
            post_trigger_total_ += current_.delay;
        } else if (warmup_ < warmup_limit) {
            ++warmup_;
        }
        current_.delay = 0;
    }
}

} // namespace rm5

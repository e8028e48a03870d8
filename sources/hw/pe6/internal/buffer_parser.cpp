/*
 * Cuts a byte stream of arbitrary chunk sizes into 8-byte records and unpacks them into slots for
 * the callback. parse() gathers bytes in pending_, checks the marker, sets the delay from the last
 * byte and calls parse_slots() for the rest. pending_ and warmup_ carry over from one call to the
 * next, so reset() belongs between two runs.
 */
#include "hw/pe6/internal/buffer_parser.h"

#include "hw/exception.h"

namespace pe6 {

namespace {

constexpr std::uint8_t pe6_record_marker = 0x80;
constexpr std::uint8_t pe6_repeat_mask = 0x7F;
constexpr unsigned pe6_slots_per_record = 10;
// Trigger-clear slots dropped at the start of a run.
constexpr std::uint64_t pe6_warmup_slots = 40;

} // namespace

buffer_parser::buffer_parser(std::function<void(record_t&)> callback) : callback_(std::move(callback)) {}

void buffer_parser::reset()
{
    bit_offset_ = 0;
    warmup_ = 0;
    pending_.clear();
}

void buffer_parser::parse(const std::vector<std::uint8_t>& bytes, bool force)
{
    pending_.insert(pending_.end(), bytes.begin(), bytes.end());
    const std::size_t whole = pending_.size() / record_size * record_size;
    std::size_t position = 0;
    try {
        for (; position < whole; position += record_size) {
            const std::uint8_t* record = pending_.data() + position;
            const std::uint8_t last = record[record_size - 1];
            if ((last & pe6_record_marker) == 0) {
                throw hw::exception(hw::HW_no_data);
            }
            // Ten slots use 50 of the 56 data bits and leave the offset at 2, so it has to return
            // to 0 for the next record.
            bit_offset_ = 0;
            // A last byte of 0x83 gives 3 * 10 = 30 here, and the first slot adds its own 1 to
            // make 31.
            current_.delay = static_cast<std::uint32_t>(last & pe6_repeat_mask) * pe6_slots_per_record;
            parse_slots(record, force);
        }
    } catch (...) {
        // Records already handed on are removed so they are not delivered twice; the one that
        // threw stays at the front of pending_.
        pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(position));
        throw;
    }
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(whole));
}

void buffer_parser::parse_slots(const std::uint8_t* data, bool force)
{
    std::size_t p = 0;
    for (unsigned slot = 0; slot < pe6_slots_per_record; ++slot) {
        unsigned v = unsigned{data[p]} >> bit_offset_;
        // From offset 4 on, the five bits run into the next byte: at offset 6, two come from
        // data[p] and three from data[p + 1], shifted up by 2.
        if (bit_offset_ > 3) {
            v |= unsigned{data[p + 1]} << (8 - bit_offset_);
        }
        current_.word = static_cast<std::uint8_t>(v & 0x0Fu);
        current_.is_trigger = static_cast<std::uint8_t>((v >> 4) & 1u);
        bit_offset_ = static_cast<std::uint8_t>(bit_offset_ + 5);
        if (bit_offset_ > 7) {
            bit_offset_ = static_cast<std::uint8_t>(bit_offset_ - 8);
            ++p;
        }
        current_.delay += 1;
        if (warmup_ > pe6_warmup_slots || current_.is_trigger) {
            record_t handed = current_;
            // The forced flag goes on a copy and after the warm-up test, so force does not let
            // unsettled slots through.
            handed.is_trigger = static_cast<std::uint8_t>(handed.is_trigger | (force ? 1u : 0u));
            callback_(handed);
        } else {
            ++warmup_;
        }
        current_.delay = 0;
    }
}

} // namespace pe6

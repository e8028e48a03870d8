/*
 * Turns a byte stream back into frames with a state machine that takes one byte at a time, so a
 * frame may be split anywhere between calls. Each byte goes through parse(), which finds the start
 * sequence, reads the length, collects the body and compares the CRC before dispatch() picks the
 * handler. A coded body is gathered whole, decoded, and fed through the same states again. The
 * parser state lives in members between calls, while the first handler failure travels by
 * reference and is thrown only after the input is used up.
 */
#include "vel_cpp/velcom/velcom_interpreter.h"

#include "hw/driver_exceptions.h"
#include "vel_cpp/utils/crc16.h"
#include "vel_cpp/utils/vel_assert.h"

#include <algorithm>

namespace vel_com {
namespace {

// Command, acknowledge and the two CRC bytes around the payload.
constexpr std::uint32_t frame_overhead = 4;

} // namespace

interpreter::interpreter(const config& cfg)
    : start_bytes_(cfg.start_bytes), length_width_(cfg.length_width), transform_(cfg.transform),
      transform_set_(static_cast<bool>(cfg.transform))
{
    VEL_ASSERT(!start_bytes_.empty());
    VEL_ASSERT(length_width_ == 1 || length_width_ == 2);
}

void interpreter::add_handler(std::uint8_t command, std::function<void(acknowledge, bytes)> fn)
{
    // dispatch() stops at the first entry that matches, so a second one for the same command would
    // not be reached.
    const bool registered = std::any_of(handlers_.begin(), handlers_.end(),
                                        [command](const handler& entry) { return entry.command == command; });
    VEL_ASSERT(!registered);
    handler entry;
    entry.command = command;
    // Adapts the stored signature, which passes the payload by reference, to fn, which takes its
    // own copy and may keep it after payload_ is reused.
    entry.handler = [fn = std::move(fn)](acknowledge ack, const bytes& payload) { fn(ack, payload); };
    handlers_.push_back(std::move(entry));
}

void interpreter::remove_handler(std::uint8_t command)
{
    handlers_.erase(std::remove_if(handlers_.begin(), handlers_.end(),
                                   [command](const handler& entry) { return entry.command == command; }),
                    handlers_.end());
}

void interpreter::operator()(const std::uint8_t* data, std::size_t size)
{
    std::exception_ptr first_failure;
    try {
        for (std::size_t k = 0; k < size; ++k) {
            parse(data[k], first_failure);
        }
    } catch (...) {
        // Handler failures are caught in parse(), so this is for others, such as a throwing
        // transform. That one leaves raw_body_ already full; without the reset the next byte would
        // overshoot frame_length_ and the equality test would not match again.
        reset();
        throw;
    }
    if (first_failure) {
        std::rethrow_exception(first_failure);
    }
}

void interpreter::reset()
{
    // The other buffers need no clearing here, since each is emptied on the way into the state
    // that fills it.
    state_ = state_t::seeking_start;
    window_.clear();
}

void interpreter::parse(std::uint8_t byte, std::exception_ptr& first_failure)
{
    switch (state_) {
    case state_t::seeking_start:
        window_.push_back(byte);
        if (window_.size() == start_bytes_.size()) {
            if (window_ == start_bytes_) {
                window_.clear();
                length_bytes_.clear();
                raw_body_.clear();
                state_ = state_t::length;
            } else {
                // Drops only the oldest byte, so a start sequence that overlaps a false one is
                // still found: with start AA 55, the input AA AA 55 matches on its last two bytes.
                window_.erase(window_.begin());
            }
        }
        break;
    case state_t::length:
        length_bytes_.push_back(byte);
        if (length_bytes_.size() == length_width_) {
            // Two length bytes come high byte first: 01 02 means 258.
            frame_length_ =
                length_width_ == 1 ? length_bytes_[0] : length_bytes_[0] * 256u + length_bytes_[1];
            if (frame_length_ == 0) {
                state_ = state_t::seeking_start;
            } else if (transform_set_) {
                state_ = state_t::transformed_body;
            } else if (frame_length_ < frame_overhead) {
                // Too short to hold a frame: look for the next start instead
                // of reading bytes the length never announced.
                state_ = state_t::seeking_start;
            } else {
                payload_.clear();
                state_ = state_t::command;
            }
        }
        break;
    case state_t::command:
        command_ = byte;
        // A length of 4 has no payload and goes straight to the acknowledge byte; a length of 6
        // collects 2 payload bytes first.
        state_ = frame_length_ > frame_overhead ? state_t::payload : state_t::acknowledge;
        break;
    case state_t::payload:
        payload_.push_back(byte);
        if (payload_.size() + frame_overhead == frame_length_) {
            state_ = state_t::acknowledge;
        }
        break;
    case state_t::acknowledge:
        ack_ = byte;
        checksum_bytes_.clear();
        state_ = state_t::checksum;
        break;
    case state_t::checksum:
        checksum_bytes_.push_back(byte);
        if (checksum_bytes_.size() == 2) {
            // Set before dispatch(), so a handler that throws leaves the parser ready for the next
            // frame.
            state_ = state_t::seeking_start;
            vel::crc16 crc;
            // The CRC covers command, payload and acknowledge in the order sent, but not the start
            // bytes or the length.
            crc.update(&command_, 1);
            crc.update(payload_);
            crc.update(&ack_, 1);
            if (checksum_bytes_[0] == (crc.value() >> 8) && checksum_bytes_[1] == (crc.value() & 0xFF)) {
                try {
                    dispatch();
                } catch (...) {
                    if (!first_failure) {
                        first_failure = std::current_exception();
                    }
                }
            }
        }
        break;
    case state_t::transformed_body:
        raw_body_.push_back(byte);
        if (raw_body_.size() == frame_length_) {
            payload_.clear();
            const bytes body = transform_(raw_body_);
            if (body.size() < frame_overhead) {
                state_ = state_t::seeking_start;
                break;
            }
            // From here the length is that of the decoded body, which may differ from the coded
            // one. The nested calls then consume exactly that many bytes and end in seeking_start.
            frame_length_ = static_cast<std::uint32_t>(body.size());
            state_ = state_t::command;
            for (std::uint8_t decoded : body) {
                parse(decoded, first_failure);
            }
        }
        break;
    }
}

void interpreter::dispatch()
{
    const acknowledge ack = static_cast<acknowledge>(ack_);
    for (const handler& entry : handlers_) {
        if (entry.command == command_) {
            if (entry.handler) {
                entry.handler(ack, payload_);
            } else {
                entry.command_handler(command_, ack, payload_);
            }
            return;
        }
    }
    throw except(1);
}

} // namespace vel_com

/*
 * Decodes a PA2 status reply and guards the latest stored record with a mutex, so get hands out a
 * copy that never mixes two replies.
 */
#include "hw/drivers/driver-pa2/pa2_status.h"

#include <stdexcept>

namespace pa2 {

status_t parse_status_reply(const std::vector<std::uint8_t>& payload)
{
    // The tag is tested before the length, so a short reply with a wrong tag raises
    // std::invalid_argument; an empty one goes on to the size check.
    if (!payload.empty() && payload.front() != status_reply_tag) {
        throw std::invalid_argument("status reply does not begin with 2");
    }
    if (payload.size() < status_reply_size) {
        throw std::out_of_range("status reply of " + std::to_string(payload.size()) + " bytes, 11 expected");
    }
    status_t status;
    status.text.assign(payload.begin() + 1, payload.begin() + 8);
    status.byte_a = payload[8];
    status.byte_b = payload[9];
    status.overrun = payload[10] != 0;
    return status;
}

status_t status_board::get() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return status_;
}

void status_board::set(status_t status)
{
    std::lock_guard<std::mutex> lock(mutex_);
    status_ = std::move(status);
}

} // namespace pa2

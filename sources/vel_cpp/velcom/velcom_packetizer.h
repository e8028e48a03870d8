#pragma once

#include "vel_cpp/velcom/velcom_config.h"

#include <cstddef>
#include <cstdint>

namespace vel_com {

// Builds frames: start bytes, length, then the body (command, payload,
// acknowledge, CRC-16 high byte first), coded by the transform if one is set.
// Building changes nothing, so the senders of a link may share one.
class packetizer
{
public:
    explicit packetizer(const config& cfg);

    // Throws std::length_error "too long message data" when the body does not
    // fit the length field.
    bytes operator()(std::uint8_t command, std::uint8_t ack, const std::uint8_t* payload,
                     std::size_t size) const;
    bytes operator()(std::uint8_t command, std::uint8_t ack, const bytes& payload) const
    {
        return (*this)(command, ack, payload.data(), payload.size());
    }

private:
    bytes start_bytes_;
    std::uint32_t length_width_;
    std::function<bytes(const bytes&)> transform_;
    bool transform_set_;
};

} // namespace vel_com

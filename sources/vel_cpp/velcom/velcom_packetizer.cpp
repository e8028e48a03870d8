/*
 * Assembles one frame per call from the settings copied at construction. The plain body is built
 * first and closed with its CRC, then coded if a transform is set, and only then measured, so the
 * length field describes the bytes actually sent.
 */
#include "vel_cpp/velcom/velcom_packetizer.h"

#include "vel_cpp/utils/crc16.h"
#include "vel_cpp/utils/vel_assert.h"

#include <stdexcept>

namespace vel_com {

packetizer::packetizer(const config& cfg)
    : start_bytes_(cfg.start_bytes), length_width_(cfg.length_width), transform_(cfg.transform),
      transform_set_(static_cast<bool>(cfg.transform))
{
    VEL_ASSERT(!start_bytes_.empty());
    VEL_ASSERT(length_width_ == 1 || length_width_ == 2);
}

bytes packetizer::operator()(std::uint8_t command, std::uint8_t ack, const std::uint8_t* payload,
                             std::size_t size) const
{
    // With a 1-byte length the body may have 255 bytes, which leaves 251 for the payload after
    // command, acknowledge and CRC.
    const std::size_t longest_body = length_width_ == 1 ? 0xFF : 0xFFFF;
    // Without a transform the body length is known before building it.
    if (!transform_set_ && size > longest_body - 4) {
        throw std::length_error("too long message data");
    }

    bytes body;
    body.reserve(size + 4);
    body.push_back(command);
    body.insert(body.end(), payload, payload + size);
    body.push_back(ack);
    vel::crc16 crc;
    // At this point the body holds command, payload and acknowledge, the same bytes the
    // interpreter checks after decoding.
    crc.update(body);
    body.push_back(static_cast<std::uint8_t>(crc.value() >> 8));
    body.push_back(static_cast<std::uint8_t>(crc.value() & 0xFF));
    if (transform_set_) {
        body = transform_(body);
    }
    const std::size_t n = body.size();
    // Checked again because the transform may change the size.
    if (n > longest_body) {
        throw std::length_error("too long message data");
    }

    bytes frame = start_bytes_;
    frame.reserve(start_bytes_.size() + length_width_ + n);
    // High byte first, as the interpreter reads it: a body of 258 bytes gives 01 02.
    if (length_width_ == 2) {
        frame.push_back(static_cast<std::uint8_t>(n >> 8));
    }
    frame.push_back(static_cast<std::uint8_t>(n & 0xFF));
    frame.insert(frame.end(), body.begin(), body.end());
    return frame;
}

} // namespace vel_com

#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace vel_com {

using bytes = std::vector<std::uint8_t>;

// Framing shared by both halves of a link: the start sequence of every frame,
// the width of the length field (1 or 2 bytes) and an optional coding of the
// frame body.
struct config
{
    bytes start_bytes;
    std::uint32_t length_width = 2;
    std::function<bytes(const bytes&)> transform;
};

// Acknowledge byte of a frame; senders put ok, receivers get the byte as sent.
enum class acknowledge : std::uint8_t {
    ok = 0,
};

} // namespace vel_com

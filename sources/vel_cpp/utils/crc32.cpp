#include "vel_cpp/utils/crc32.h"

#include <zlib.h>

#include <algorithm>

namespace vel {

void crc32::update(const std::uint8_t* data, std::size_t size)
{
    // zlib keeps the inverted register between calls and takes at most a
    // uInt of bytes per call.
    uLong crc = ~register_;
    constexpr std::size_t step = 1u << 30;
    for (std::size_t offset = 0; offset < size; offset += step) {
        const std::size_t chunk = std::min(step, size - offset);
        crc = ::crc32(crc, data + offset, static_cast<uInt>(chunk));
    }
    register_ = ~static_cast<std::uint32_t>(crc);
}

} // namespace vel

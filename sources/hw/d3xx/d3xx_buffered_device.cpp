/*
 * Reserves both buffers up front, reads into the front one from this or another device, and swaps
 * by exchanging two pointers, so no received bytes are copied.
 */
#include "hw/d3xx/d3xx_buffered_device.h"

#include <utility>

namespace d3xx {

buffered_device::buffered_device(std::size_t capacity)
{
    first_.reserve(capacity);
    second_.reserve(capacity);
}

status_t buffered_device::read(std::uint64_t n, std::uint16_t timeout_ms)
{
    return read_pipe(*front_, n, timeout_ms);
}

status_t buffered_device::read(device& source, std::uint64_t n, std::uint16_t timeout_ms)
{
    return source.read_pipe(*front_, n, timeout_ms);
}

void buffered_device::swap_buffers()
{
    std::swap(front_, back_);
}

} // namespace d3xx

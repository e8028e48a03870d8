#pragma once

#include "hw/d3xx/d3xx_device.h"

namespace d3xx {

// A device with two receive buffers: reads fill the front one while the
// previous data waits in the back one for parsing.
class buffered_device : public device
{
public:
    explicit buffered_device(std::size_t capacity);

    // read_pipe into the front buffer.
    status_t read(std::uint64_t n, std::uint16_t timeout_ms);
    // Reads from another device into this object's front buffer.
    status_t read(device& source, std::uint64_t n, std::uint16_t timeout_ms);
    void swap_buffers();

    std::vector<std::uint8_t>& front_buffer() { return *front_; }
    std::vector<std::uint8_t>& back_buffer() { return *back_; }
    std::size_t buffer_capacity() const { return back_->capacity(); }

private:
    std::vector<std::uint8_t> first_;
    std::vector<std::uint8_t> second_;
    std::vector<std::uint8_t>* front_ = &first_;
    std::vector<std::uint8_t>* back_ = &second_;
};

} // namespace d3xx

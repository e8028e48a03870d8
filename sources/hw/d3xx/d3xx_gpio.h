#pragma once

#include "hw/d3xx/d3xx_api.h"

#include <cstdint>

namespace d3xx {
class device;
}

// One of the two GPIO pins of a D3XX device. The device's masks record what
// the chip was really told: they change only when the library accepted it.
class d3xx_gpio
{
public:
    d3xx_gpio(d3xx::device& device, std::uint8_t gpio_index);

    d3xx::status_t write(bool level);
    // False also when the library cannot read the pins.
    bool read();
    // pull: the library's pull code for this pin.
    d3xx::status_t set_input(std::uint32_t pull);
    d3xx::status_t set_output(bool level);

private:
    std::uint32_t bit() const { return 1u << index_; }

    d3xx::device* device_;
    std::uint8_t index_;
};

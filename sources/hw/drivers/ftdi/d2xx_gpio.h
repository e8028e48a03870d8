#pragma once

#include <cstdint>

namespace d2xx {
class device;
}

// The four CBUS pins of an FTDI chip in CBUS bit-bang mode. The mask's upper
// four bits are the directions of pins 0 to 3 (1 = output), the lower four
// their output levels. Pin operations take neither the FTDI lock nor the
// stamp; they change the chip's mode, so the next data transfer configures the
// device again.
class d2xx_gpio
{
public:
    explicit d2xx_gpio(d2xx::device& owner) : device_(&owner) {}

    // Makes the pin an output driving level, then applies the mask.
    void set_pin(unsigned pin, bool level);
    // Writes the mask to the chip.
    void apply();
    // Instantaneous levels of the pins (bits 0 to 3).
    std::uint8_t read_pins();

    // The bit-bang I2C works on the mask directly and then applies it.
    std::uint8_t mask() const { return mask_; }
    void set_mask(std::uint8_t mask) { mask_ = mask; }

private:
    std::uint8_t mask_ = 0;
    d2xx::device* device_;
};

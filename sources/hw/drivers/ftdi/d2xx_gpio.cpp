/*
 * Drives and samples the CBUS pins through the D2XX bit-mode calls, raising an exception when one
 * fails.
 */
#include "hw/drivers/ftdi/d2xx_gpio.h"

#include "hw/drivers/ftdi/d2xx_device.h"
#include "hw/drivers/ftdi/d2xx_error.h"
#include "vel_cpp/utils/vel_assert.h"

void d2xx_gpio::set_pin(unsigned pin, bool level)
{
    VEL_ASSERT(pin < 4);
    // Pin 2 set high on an empty mask gives 0x40 for the direction and 0x04 for the level, so
    // 0x44.
    mask_ = static_cast<std::uint8_t>(mask_ | (1u << (pin + 4)));
    if (level) {
        mask_ = static_cast<std::uint8_t>(mask_ | (1u << pin));
    } else {
        mask_ = static_cast<std::uint8_t>(mask_ & ~(1u << pin));
    }
    apply();
}

void d2xx_gpio::apply()
{
    // Cleared before the call, so the next data transfer restores FIFO mode even if this call
    // fails.
    device_->configured_ = false;
    const d2xx::status_t result =
        d2xx::backend()->set_bit_mode(device_->handle(), mask_, d2xx::mode_cbus_bitbang);
    if (result != d2xx::status::ok) {
        d2xx::throw_error(result);
    }
}

std::uint8_t d2xx_gpio::read_pins()
{
    device_->configured_ = false;
    std::uint8_t pins = 0;
    const d2xx::status_t result = d2xx::backend()->get_bit_mode(device_->handle(), pins);
    if (result != d2xx::status::ok) {
        d2xx::throw_error(result);
    }
    return static_cast<std::uint8_t>(pins & 0x0Fu);
}

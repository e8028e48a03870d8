/*
 * Works one pin through the port's shared mask byte, changing only its own two bits: bit n is the
 * level, bit n + 4 the direction. Driving pin 2 low sets 0x40 and clears 0x04.
 */
#include "platform/gpio/cbus_pin.h"

#include "hw/drivers/ftdi/d2xx_gpio.h"
#include "vel_cpp/utils/vel_assert.h"

namespace vel {

cbus_pin::cbus_pin(d2xx_gpio& port, std::uint8_t bit) : port_(&port), bit_(bit)
{
    VEL_ASSERT(bit < 4);
}

void cbus_pin::release()
{
    port_->set_mask(static_cast<std::uint8_t>(port_->mask() & ~(1u << (bit_ + 4))));
    port_->apply();
}

void cbus_pin::drive_low()
{
    const unsigned direction = 1u << (bit_ + 4);
    const unsigned level = 1u << bit_;
    port_->set_mask(static_cast<std::uint8_t>((port_->mask() | direction) & ~level));
    port_->apply();
}

bool cbus_pin::read()
{
    return ((port_->read_pins() >> bit_) & 1u) != 0;
}

} // namespace vel

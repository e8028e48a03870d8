/*
 * Passes each on_cbus call to the slave, which is not given the levels but reads both lines afresh
 * through its wire.
 */
#include "hw/simulated/i2c/cbus_i2c_device.h"

namespace sim {

cbus_i2c_device::cbus_i2c_device(std::string serial, std::string description, std::uint8_t slave_address,
                                 unsigned sda_pin, unsigned scl_pin)
    : d2xx_device(std::move(serial), std::move(description)), wire_(*this, sda_pin, scl_pin),
      slave_(slave_address, wire_)
{}

void cbus_i2c_device::on_cbus(std::uint8_t)
{
    slave_.lines_changed();
}

} // namespace sim

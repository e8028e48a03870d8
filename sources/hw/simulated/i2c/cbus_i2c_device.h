/*
 * Joins an I2C slave to a simulated device through an adapter that maps the slave's two lines to
 * CBUS pins. The slave's pulls go to pull_cbus_low, and its reads pick one bit out of cbus_lines.
 */
#pragma once

#include "hw/simulated/d2xx_sim_device.h"
#include "hw/simulated/i2c/i2c_slave.h"

#include <cstdint>
#include <string>

namespace sim {

// An FTDI device whose CBUS pins sda_pin and scl_pin are wired, with their
// pull-ups, to an I2C slave.
class cbus_i2c_device : public d2xx_device
{
public:
    cbus_i2c_device(std::string serial, std::string description, std::uint8_t slave_address,
                    unsigned sda_pin = 2, unsigned scl_pin = 3);

    i2c_slave& slave() { return slave_; }
    void on_cbus(std::uint8_t lines) override;

private:
    class wire : public i2c_wire
    {
    public:
        wire(d2xx_device& device, unsigned sda_pin, unsigned scl_pin)
            : device_(device), sda_pin_(sda_pin), scl_pin_(scl_pin)
        {}
        void pull_sda_low(bool low) override { device_.pull_cbus_low(sda_pin_, low); }
        void pull_scl_low(bool low) override { device_.pull_cbus_low(scl_pin_, low); }
        bool sda() const override { return ((device_.cbus_lines() >> sda_pin_) & 1u) != 0; }
        bool scl() const override { return ((device_.cbus_lines() >> scl_pin_) & 1u) != 0; }

    private:
        d2xx_device& device_;
        unsigned sda_pin_;
        unsigned scl_pin_;
    };

    // Must stay declared before slave_, which is built on a reference to it. Destruction runs in
    // reverse, so the wire also outlives the slave.
    wire wire_;
    i2c_slave slave_;
};

} // namespace sim

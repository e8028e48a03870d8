#pragma once

#include "hw/rm3/internal/gpio_fpga.h"
#include "hw/rm3/rm3_revision.h"
#include "platform/gpio/cbus_pin.h"
#include "platform/gpio/fpga_pin.h"
#include "platform/gpio/i2c.h"

#include <atomic>
#include <cstdint>
#include <vector>

class d2xx_gpio;

namespace rm3 {

// The RM3 board's I2C bus, bit-banged by the host: on revision A over CBUS
// pins 2 (SDA) and 3 (SCL), on revision B over FPGA lines 3 (SDA) and 0
// (SCL). Each transaction runs whole under its master's lock, so the open
// thread and the capture thread never interleave on the bus.
class i2c_revab
{
public:
    // The bit rate comes from the timing profile.
    i2c_revab(const std::atomic<revision_t>& revision, d2xx_gpio& cbus, gpio_fpga& fpga);
    i2c_revab(const i2c_revab&) = delete;
    i2c_revab& operator=(const i2c_revab&) = delete;

    // Start, address for writing, reg, the data bytes, stop. Returns the
    // acknowledge of the last byte written (false without data).
    bool write(std::uint8_t address, std::uint8_t reg, const std::vector<std::uint8_t>& data);
    // Start, address for writing, reg, stop; start, address for reading, n
    // bytes (each acknowledged but the last), stop. rx holds the n bytes.
    // Returns the acknowledge of the address of the read phase.
    bool read(std::uint8_t address, std::uint8_t reg, std::vector<std::uint8_t>& rx, int n);
    // Start, address for writing, stop: true when a device acknowledged.
    bool probe(std::uint8_t address);

private:
    template <typename Bus, typename Transaction>
    auto on_bus(Bus& bus, Transaction transaction);
    template <typename Transaction>
    auto on_current_bus(Transaction transaction);

    const std::atomic<revision_t>& revision_;
    vel::cbus_pin cbus_sda_;
    vel::cbus_pin cbus_scl_;
    vel::fpga_pin<gpio_fpga> fpga_sda_;
    vel::fpga_pin<gpio_fpga> fpga_scl_;
    vel::i2c<vel::cbus_pin> master_a_;
    vel::i2c<vel::fpga_pin<gpio_fpga>> master_b_;
};

} // namespace rm3

#pragma once

#include "hw/simulated/i2c/i2c_slave.h"

#include <cstdint>
#include <mutex>

namespace sim {

// A device's FPGA port with an I2C slave on two of its pins. A pin pulls its
// line low while its configuration bit is 0 (driver on) and its output bit
// is 0; otherwise the pull-up holds the line high unless the slave pulls it.
class fpga_i2c_port
{
public:
    fpga_i2c_port(std::uint8_t slave_address, std::uint8_t sda_bit = 3, std::uint8_t scl_bit = 0);

    // The port as the bit-banged bus uses it.
    void set_output_bit(std::uint8_t bit, std::uint8_t level);
    void set_config_bit(std::uint8_t bit, std::uint8_t value);
    std::uint8_t read_inputs(std::uint8_t bit) const;

    i2c_slave& slave() { return slave_; }

private:
    class wire : public i2c_wire
    {
    public:
        explicit wire(fpga_i2c_port& port) : port_(port) {}
        void pull_sda_low(bool low) override;
        void pull_scl_low(bool low) override;
        bool sda() const override { return port_.read_inputs(port_.sda_bit_) != 0; }
        bool scl() const override { return port_.read_inputs(port_.scl_bit_) != 0; }

    private:
        fpga_i2c_port& port_;
    };

    const std::uint8_t sda_bit_;
    const std::uint8_t scl_bit_;
    mutable std::mutex mutex_;
    std::uint8_t outputs_ = 0xFF;
    std::uint8_t config_ = 0xFF;
    std::uint8_t slave_pulls_ = 0;
    wire wire_;
    i2c_slave slave_;
};

} // namespace sim

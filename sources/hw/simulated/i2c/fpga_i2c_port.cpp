/*
 * Keeps the outputs, the configuration and the slave's pulls as one bit per pin and works out the
 * line levels at each read. Every change from the master side is followed by lines_changed, during
 * which the slave reads and pulls the lines through its wire.
 */
#include "hw/simulated/i2c/fpga_i2c_port.h"

namespace sim {

namespace {
std::uint8_t with_bit(std::uint8_t byte, std::uint8_t bit, bool set)
{
    const auto mask = static_cast<std::uint8_t>(1u << bit);
    return static_cast<std::uint8_t>(set ? (byte | mask) : (byte & ~mask));
}
} // namespace

fpga_i2c_port::fpga_i2c_port(std::uint8_t slave_address, std::uint8_t sda_bit, std::uint8_t scl_bit)
    : sda_bit_(sda_bit), scl_bit_(scl_bit), wire_(*this), slave_(slave_address, wire_)
{}

void fpga_i2c_port::set_output_bit(std::uint8_t bit, std::uint8_t level)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        outputs_ = with_bit(outputs_, bit, level != 0);
    }
    // Called without the lock, since the slave comes back through read_inputs and the pull
    // methods, which take mutex_ themselves.
    slave_.lines_changed();
}

void fpga_i2c_port::set_config_bit(std::uint8_t bit, std::uint8_t value)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        config_ = with_bit(config_, bit, value != 0);
    }
    slave_.lines_changed();
}

std::uint8_t fpga_i2c_port::read_inputs(std::uint8_t bit) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    // With config 0xF6 and outputs 0xF7 this is 0x09 & 0x08 = 0x08, so only bit 3 is low.
    const std::uint8_t driven_low = static_cast<std::uint8_t>(~config_ & ~outputs_);
    const std::uint8_t lines = static_cast<std::uint8_t>(~(driven_low | slave_pulls_));
    return static_cast<std::uint8_t>((lines >> bit) & 1u);
}

void fpga_i2c_port::wire::pull_sda_low(bool low)
{
    std::lock_guard<std::mutex> lock(port_.mutex_);
    port_.slave_pulls_ = with_bit(port_.slave_pulls_, port_.sda_bit_, low);
}

void fpga_i2c_port::wire::pull_scl_low(bool low)
{
    std::lock_guard<std::mutex> lock(port_.mutex_);
    port_.slave_pulls_ = with_bit(port_.slave_pulls_, port_.scl_bit_, low);
}

} // namespace sim

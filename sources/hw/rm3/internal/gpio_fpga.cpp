/*
 * Drives and reads single FPGA lines over a link that transfers them a byte at a time. output_ and
 * config_ remember the last bytes, so changing one bit resends its neighbours unchanged.
 */
#include "hw/rm3/internal/gpio_fpga.h"

#include "hw/drivers/ftdi/d2xx_device.h"
#include "hw/exception.h"

namespace rm3 {

namespace {

constexpr std::uint8_t cmd_set_output = 0x20;
constexpr std::uint8_t cmd_set_config = 0x21;
constexpr std::uint8_t cmd_read_inputs = 0x22;

// Only the lowest bit of value counts, and bit must be 0 to 7: byte 0x05 with bit 1 set to 1 gives
// 0x07.
std::uint8_t with_line(std::uint8_t byte, std::uint8_t bit, std::uint8_t value)
{
    const auto cleared = static_cast<std::uint8_t>(byte & ~(1u << bit));
    return static_cast<std::uint8_t>(cleared | ((value & 1u) << bit));
}

} // namespace

void gpio_fpga::set_output_bit(std::uint8_t bit, std::uint8_t value)
{
    output_ = with_line(output_, bit, value);
    send(cmd_set_output, output_);
}

void gpio_fpga::set_config_bit(std::uint8_t bit, std::uint8_t value)
{
    config_ = with_line(config_, bit, value);
    send(cmd_set_config, config_);
}

std::uint8_t gpio_fpga::read_inputs(std::uint8_t bit)
{
    cmds_.clear();
    cmds_.push_back(cmd_read_inputs);
    link_.write(cmds_);
    // The command buffer is reused for the reply; an empty read means no answer came.
    cmds_ = link_.read(1);
    if (cmds_.empty())
        throw hw::exception(hw::HW_not_responding);
    return static_cast<std::uint8_t>((cmds_[0] >> bit) & 1u);
}

void gpio_fpga::send(std::uint8_t command, std::uint8_t value)
{
    cmds_.clear();
    cmds_.push_back(command);
    cmds_.push_back(value);
    link_.write(cmds_);
}

} // namespace rm3

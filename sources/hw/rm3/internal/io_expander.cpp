/*
 * Changes single pins of a port expander by rewriting its whole 8-bit registers over I2C. The
 * setters build the new byte in a cache and mark it pending, and the call with write true sends
 * it. The two board helpers use this to group their pin changes.
 */
#include "hw/rm3/internal/io_expander.h"

#include "hw/rm3/internal/i2c_revab.h"

namespace rm3 {

void io_expander::set_output(std::uint8_t pin, bool level, bool write)
{
    std::uint8_t value = use_cache_ ? output_cache_ : read_register(output_register);
    const auto bit = static_cast<std::uint8_t>(1u << pin);
    // With value 0xFF, pin 1 driven low gives 0xFD; the other seven bits stay.
    value = static_cast<std::uint8_t>(level ? (value | bit) : (value & ~bit));
    output_cache_ = value;
    output_pending_ = true;
    if (write) {
        write_register(output_register, value);
        output_pending_ = false;
    }
}

void io_expander::set_direction(std::uint8_t pin, std::uint8_t direction, bool write)
{
    if (!use_cache_)
        config_cache_ = read_register(config_register);
    std::uint8_t value = config_cache_;
    const auto bit = static_cast<std::uint8_t>(1u << pin);
    const bool is_input = (value & bit) != 0;
    // A direction change held back by an earlier call stays pending, so a later call that changes
    // nothing itself still writes it.
    if (is_input != (direction == input)) {
        value = static_cast<std::uint8_t>(direction == input ? (value | bit) : (value & ~bit));
        config_cache_ = value;
        config_pending_ = true;
    }
    if (write && config_pending_) {
        write_register(config_register, config_cache_);
        config_pending_ = false;
    }
}

void io_expander::write_config(std::uint8_t value)
{
    write_register(config_register, value);
    config_cache_ = value;
    config_pending_ = false;
}

std::uint8_t io_expander::read_register(std::uint8_t reg)
{
    bus_.read(address_, reg, rx_, 1);
    return rx_.empty() ? 0xFF : rx_[0];
}

void io_expander::write_register(std::uint8_t reg, std::uint8_t value)
{
    bus_.write(address_, reg, {value});
}

void switch_board_off(io_expander& board)
{
    // The levels go out before the directions, so the pins are already low when they start to
    // drive.
    board.set_output(0, false, false);
    board.set_output(1, false, true);
    board.set_direction(0, io_expander::output, false);
    board.set_direction(1, io_expander::output, true);
}

void setup_industrial_ports(io_expander& industrial)
{
    // Written whatever the cache holds. With the cache on, the three directions then go 0xFE,
    // 0xFC, 0xF8 and only 0xF8 is sent.
    industrial.write_config(0xFF);
    industrial.set_output(0, true, false);
    industrial.set_output(1, true, false);
    industrial.set_output(2, true, true);
    industrial.set_direction(0, io_expander::output, false);
    industrial.set_direction(1, io_expander::output, false);
    industrial.set_direction(2, io_expander::output, true);
}

} // namespace rm3

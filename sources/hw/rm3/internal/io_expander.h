#pragma once

#include <cstdint>
#include <vector>

namespace rm3 {

class i2c_revab;

// Client of one 8-bit I2C port expander: registers 0 input, 1 output and
// 3 configuration (bit 1 = input). With the cache on, a pin change starts
// from the value last written instead of reading the register first.
// Several pins are changed with write false for all but the last call: the
// register is then written once, with every change made since it was last
// written.
class io_expander
{
public:
    static constexpr std::uint8_t input_register = 0;
    static constexpr std::uint8_t output_register = 1;
    static constexpr std::uint8_t config_register = 3;
    static constexpr std::uint8_t output = 0;
    static constexpr std::uint8_t input = 1;

    io_expander(i2c_revab& bus, std::uint8_t address, bool use_cache = true)
        : bus_(bus), address_(address), use_cache_(use_cache)
    {}
    io_expander(const io_expander&) = delete;
    io_expander& operator=(const io_expander&) = delete;

    void set_output(std::uint8_t pin, bool level, bool write);
    // Changes nothing, and writes nothing, when the pin already points the
    // asked way and no earlier change waits to be written.
    void set_direction(std::uint8_t pin, std::uint8_t direction, bool write);
    // Writes the whole configuration register and caches it.
    void write_config(std::uint8_t value);
    std::uint8_t read_register(std::uint8_t reg);
    std::uint8_t read_input() { return read_register(input_register); }

    std::uint8_t address() const { return address_; }
    std::uint8_t output_cache() const { return output_cache_; }
    std::uint8_t config_cache() const { return config_cache_; }

private:
    void write_register(std::uint8_t reg, std::uint8_t value);

    i2c_revab& bus_;
    std::uint8_t address_;
    bool use_cache_;
    std::vector<std::uint8_t> rx_;
    std::uint8_t output_cache_ = 0xFF;
    std::uint8_t config_cache_ = 0xFF;
    bool output_pending_ = false;
    bool config_pending_ = false;
};

// The board expander's power pins 0 and 1 driven low as outputs.
void switch_board_off(io_expander& board);
// The RM3i industrial expander back at its start-up state: every pin an
// input, then pins 0 to 2 outputs driven high.
void setup_industrial_ports(io_expander& industrial);

} // namespace rm3

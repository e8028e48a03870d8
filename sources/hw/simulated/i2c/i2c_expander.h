#pragma once

#include "hw/simulated/i2c/i2c_slave.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace sim {

// An 8-bit I2C port expander on a slave: registers 0 input, 1 output,
// 2 polarity inversion, 3 configuration (bit 1 = input), at their power-on
// values 0xFF, 0x00 and 0xFF. A write sets the register pointer with its
// first byte and writes the pointed register with every further byte; a read
// sends the pointed register. Reading the input register gives the output
// level of every output pin and, for the input pins, the levels the board
// puts on them.
class i2c_expander
{
public:
    struct register_write
    {
        std::uint8_t reg;
        std::uint8_t value;
        bool operator==(const register_write& other) const
        {
            return reg == other.reg && value == other.value;
        }
    };

    // The board side: input_levels is asked at every read of the input
    // register, changed is told after every register write. Both run in the
    // thread that moved the bus lines, under the slave's lock.
    struct board
    {
        std::function<std::uint8_t()> input_levels;
        std::function<void(std::uint8_t output, std::uint8_t config)> changed;
    };

    explicit i2c_expander(i2c_slave& slave, board side = {});
    i2c_expander(const i2c_expander&) = delete;
    i2c_expander& operator=(const i2c_expander&) = delete;

    std::uint8_t output() const;
    std::uint8_t config() const;
    // Every register write, in order.
    std::vector<register_write> writes() const;
    // The values written to one register, in order.
    std::vector<std::uint8_t> writes_to(std::uint8_t reg) const;
    int input_reads() const;
    void clear_log();

private:
    void addressed(bool read);
    void written(std::uint8_t byte);
    std::uint8_t read();

    board board_;
    mutable std::mutex mutex_;
    bool expect_pointer_ = false;
    std::uint8_t pointer_ = 0;
    std::uint8_t output_ = 0xFF;
    std::uint8_t polarity_ = 0x00;
    std::uint8_t config_ = 0xFF;
    std::vector<register_write> writes_;
    int input_reads_ = 0;
};

} // namespace sim

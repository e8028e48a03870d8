#pragma once

#include <cstdint>
#include <vector>

namespace d2xx {
class device;
}

namespace rm3 {

// The eight general lines of the RM3 FPGA, driven with byte commands on the
// FIFO: 0x20 sets the output byte, 0x21 the configuration byte (bit 1 =
// input), 0x22 asks for the line levels. The bytes are cached here, so one
// line changes with one command. No lock: the I2C master over these lines
// calls it under its bus lock, and the core's set-up under its busy lock.
class gpio_fpga
{
public:
    explicit gpio_fpga(d2xx::device& link) : link_(link) {}
    gpio_fpga(const gpio_fpga&) = delete;
    gpio_fpga& operator=(const gpio_fpga&) = delete;

    // value is 0 or 1.
    void set_output_bit(std::uint8_t bit, std::uint8_t value);
    void set_config_bit(std::uint8_t bit, std::uint8_t value);
    // Level of one line, 0 or 1. A device that sends no reply within the
    // link's read time-out raises hw::exception HW_not_responding.
    std::uint8_t read_inputs(std::uint8_t bit);

    std::uint8_t output() const { return output_; }
    std::uint8_t config() const { return config_; }

private:
    void send(std::uint8_t command, std::uint8_t value);

    std::vector<std::uint8_t> cmds_;
    std::uint8_t output_ = 0xFF;
    std::uint8_t config_ = 0x00;
    d2xx::device& link_;
};

} // namespace rm3

#pragma once

#include <cstdint>

namespace vel {

// One pin of a device's FPGA port used as an open-drain line. The port
// offers set_output_bit(bit, level), set_config_bit(bit, value) and
// read_inputs(bit) -> 0 or 1; its errors pass through.
template <typename Port>
class fpga_pin
{
public:
    fpga_pin(Port& port, std::uint8_t bit) : port_(&port), bit_(bit) {}

    void release() { port_->set_output_bit(bit_, 1); }
    void drive_low()
    {
        port_->set_config_bit(bit_, 0);
        port_->set_output_bit(bit_, 0);
    }
    bool read() { return port_->read_inputs(bit_) != 0; }

private:
    Port* port_;
    std::uint8_t bit_;
};

} // namespace vel

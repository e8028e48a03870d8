#pragma once

#include "hw/serial_port/serial_port.h"

namespace serial_port {

// Ports listed by QSerialPortInfo and driven by QSerialPort. A port object
// must be used on the thread that opened it.
class qt_backend : public backend
{
public:
    std::vector<port_info> ports() override;
    std::unique_ptr<port> make_port(const port_info& info) override;
};

} // namespace serial_port

#pragma once

#include <cstdint>

class d2xx_gpio;

namespace vel {

// One CBUS pin of an FTDI chip used as an open-drain line: released, the
// pin is an input and the pull-up holds the line high; driven, it is an
// output at 0. Each change and each read is one D2XX call; failures raise
// d2xx::exception.
class cbus_pin
{
public:
    cbus_pin(d2xx_gpio& port, std::uint8_t bit);

    void release();
    void drive_low();
    bool read();

private:
    d2xx_gpio* port_;
    std::uint8_t bit_;
};

} // namespace vel

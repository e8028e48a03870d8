#pragma once

#include "hw/device_identification.h"

#include <array>
#include <cstdint>
#include <functional>

namespace hw {

class status;

// What the hook needs of the RM3 core and its configuration.
struct industrial_ports
{
    // Writes the port expander's start-up configuration.
    std::function<void()> reinit_expander;
    // Changes one output pin; with write_now the output byte goes to the expander.
    std::function<void(std::uint8_t pin, std::uint8_t level, bool write_now)> set_expander_pin;
    // The configuration's three industrial-port settings, read when the hook runs.
    std::function<std::array<bool, 3>()> settings;
};

// The hook the RM3 start hands to its capture routine, run once after the
// device link is open. On an RM3i (the only model with industrial ports) it reports "Configuring industrial
// ports", re-initialises the expander and drives pins 0 to 2 with the inverse of the three settings, writing
// the expander once; on other models it does nothing.
std::function<void()> make_industrial_port_hook(model_t model, status& device_status, industrial_ports ports);

} // namespace hw

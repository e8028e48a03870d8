/*
 * Builds a hook that applies three port settings on one model and returns at once on others.
 */
#include "hw/zelvaro_capture/industrial_port_hook.h"

#include "hw/status.h"

#include <utility>

namespace hw {

std::function<void()> make_industrial_port_hook(model_t model, status& device_status, industrial_ports ports)
{
    return [model, &device_status, ports = std::move(ports)] {
        if (model != model_t::rm3i)
            return;
        device_status.set(state_t::preparing, "Configuring industrial ports");
        ports.reinit_expander();
        const std::array<bool, 3> settings = ports.settings();
        // Settings true, false, true give levels 0, 1, 0; pin 2 comes last because its call
        // triggers the write.
        for (std::uint8_t pin = 0; pin < 3; ++pin)
            ports.set_expander_pin(pin, settings[pin] ? 0 : 1, pin == 2);
    };
}

} // namespace hw

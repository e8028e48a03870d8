#pragma once

#include "hw/serial_registry.h"

namespace hw {

// The RM3 core's own registry of serial numbers: the core keeps the devices
// whose board it has prepared here, and the devices monitor forgets a serial
// number on every connect or disconnect of that device.
serial_registry& rm3_serials();

} // namespace hw

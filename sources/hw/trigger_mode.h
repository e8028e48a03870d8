#pragma once

#include <cstdint>

namespace hw {

// The workspace's trigger mode, read by a device core when a capture starts.
enum class trigger_mode_t : std::uint8_t {
    // One capture; the sink is reset before the device is armed.
    single = 0,
    // Captures repeat; the sink is reset only at the trigger, so the previous
    // capture stays shown until then.
    normal = 1,
};

} // namespace hw

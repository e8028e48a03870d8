#pragma once

#include <cstdint>

namespace hw {

// The workspace's trigger mode, which a core reads when a capture starts: a
// single run resets the sink before the device is armed, normal mode only
// once the trigger has been seen (the previous capture stays visible until
// then) and the workspace starts the next run when one ends. The workspace
// holds it in a std::atomic.
enum class trigger_mode_t : std::uint8_t {
    single_run = 0,
    normal = 1,
};

} // namespace hw

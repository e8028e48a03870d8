#pragma once

#include <atomic>
#include <cstdint>

namespace hw {

// The workspace's trigger mode, read by a device core when a capture starts.
using trigger_mode_t = std::atomic<std::uint8_t>;

// Values of the trigger mode.
constexpr std::uint8_t trigger_single_run = 0;
// The capture is repeated after each finished run; the previous capture stays
// in the store until the next trigger.
constexpr std::uint8_t trigger_normal_mode = 1;

} // namespace hw

#pragma once

#include <atomic>
#include <cstdint>

namespace hw {

// The workspace's trigger-mode byte, read by a core when a capture starts.
using trigger_mode_t = std::atomic<std::uint8_t>;

// Single run: the store is cleared before the device is armed.
constexpr std::uint8_t trigger_mode_single = 0;
// Normal mode: the capture repeats, and the previous one stays in the store
// until the next trigger.
constexpr std::uint8_t trigger_mode_normal = 1;

} // namespace hw

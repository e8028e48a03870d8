#pragma once

#include "hw/vt7g/communication.h"
#include "vel_cpp/utils/vel_semaphore.h"

#include <cstdint>

namespace vt7g {

// One command exchange of the loaders: clears the reply semaphore, sends
// the frame and waits for the reply up to timeout_ms (times the timing
// profile's vt7g_reply_scale); without a reply it sends the same frame once
// more and waits again, and then raises hw::exception 12. A late reply is
// absorbed by the clearing before the next send.
void exchange(communication& link, vel::semaphore& reply, std::uint8_t command, const vel_com::bytes& payload,
              std::uint32_t timeout_ms);

// A handler that releases the semaphore on every frame of its command,
// whatever its acknowledge and payload.
communication::handler_fn reply_releaser(vel::semaphore& reply);

} // namespace vt7g

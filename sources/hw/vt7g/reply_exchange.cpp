/*
 * Pairs a sent command with its reply through a semaphore that the link's handler releases and the
 * sender waits on.
 */
#include "hw/vt7g/reply_exchange.h"

#include "hw/exception.h"
#include "hw/timing_profile.h"

namespace vt7g {

void exchange(communication& link, vel::semaphore& reply, std::uint8_t command, const vel_com::bytes& payload,
              std::uint32_t timeout_ms)
{
    // The scaled limit applies to each attempt, so a silent device costs twice this time.
    const auto wait_ms = static_cast<std::uint32_t>(timeout_ms * hw::timing().vt7g_reply_scale);
    for (int attempt = 0; attempt < 2; ++attempt) {
        reply.set_count(0);
        link.send(command, payload);
        if (reply.wait(vel::timeout{wait_ms, false})) {
            return;
        }
    }
    throw hw::exception(hw::HW_not_responding);
}

communication::handler_fn reply_releaser(vel::semaphore& reply)
{
    // The semaphore is captured by reference and must outlive the handler's registration.
    return [&reply](vel_com::acknowledge, vel_com::bytes) { reply.notify(); };
}

} // namespace vt7g

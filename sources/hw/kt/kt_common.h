#pragma once

#include "hw/kt/kt_config.h"
#include "vel_cpp/utils/vel_semaphore.h"

#include <cstdint>
#include <mutex>

namespace d2xx {
class device;
}
namespace hw {
class status;
}
namespace vel {
class progress;
}

namespace kt {

// Writes the mode command 0xF0 v, then pauses so the device can switch.
void send_command(d2xx::device& link, std::uint8_t v);

// What the control, capture and generator parts of a KT core share: the
// core's link, status, progress, lock and event, an abort request and the
// working configuration every frame of the part is built from.
class common
{
public:
    common(d2xx::device& link, vel::progress& progress, hw::status& status, std::timed_mutex& busy,
           vel::semaphore& event);
    // Notifies abort once, so that no waiter stays blocked.
    ~common();
    common(const common&) = delete;
    common& operator=(const common&) = delete;

    // Stores the two side flags in the working configuration and sends its
    // frame without trigger words.
    void send_config(std::uint8_t cap_side, std::uint8_t gen_side);
    // Returns the device to idle with no pin driven, and empties the
    // receive buffer.
    void stop();

    d2xx::device& link;
    // Signalled by the workspace's abort; the runs test or wait on it.
    vel::semaphore abort{1, 0};
    vel::progress& progress;
    hw::status& status;
    std::timed_mutex& busy;
    vel::semaphore& event;
    kt::config config;

protected:
    // An abort is pending (the count is read, not taken).
    bool abort_requested() const { return abort.count() > 0; }
    // Takes busy within the run's wait; otherwise idle status and HW_busy.
    std::unique_lock<std::timed_mutex> lock_for_run();
};

} // namespace kt

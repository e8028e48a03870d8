#pragma once

#include "vel_cpp/utils/vel_string.h"

#include <atomic>
#include <cstdint>

namespace d2xx {
class device;
}

namespace kt {

// The version probe of a KT device, which tells whether its application or
// its boot stage is running.
class boot_link
{
public:
    static constexpr std::uint32_t not_probed = 0;
    static constexpr std::uint32_t application = 1;
    static constexpr std::uint32_t boot_stage = 2;

    explicit boot_link(d2xx::device& link) : link_(link) {}
    boot_link(const boot_link&) = delete;
    boot_link& operator=(const boot_link&) = delete;

    // Writes the probe FD 00 01 02 FE and reads the 4-byte answer. No answer
    // within 102 polls, or a first byte of no known form: HW_hardware_fault.
    vel::version<unsigned char> get_version();

    // What the device answered to the last probe.
    std::atomic<std::uint32_t> state{not_probed};

private:
    d2xx::device& link_;
};

} // namespace kt

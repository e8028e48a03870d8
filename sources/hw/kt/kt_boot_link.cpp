/*
 * Sends the version probe, polls for the answer and decodes its first byte into a version, noting
 * in state which program replied.
 */
#include "hw/kt/kt_boot_link.h"

#include "hw/drivers/ftdi/d2xx_device.h"
#include "hw/exception.h"
#include "hw/timing_profile.h"

#include <chrono>
#include <thread>

namespace kt {

namespace {
constexpr int kt_probe_polls = 102;
}

vel::version<unsigned char> boot_link::get_version()
{
    link_.write({0xFD, 0x00, 0x01, 0x02, 0xFE});
    const auto pause = std::chrono::milliseconds(hw::timing().kt_probe_poll_ms);
    int polls = 0;
    // Waits for all four bytes; the 102nd short poll throws without another pause.
    while (link_.queue_status() <= 3) {
        if (++polls >= kt_probe_polls)
            throw hw::exception(hw::HW_hardware_fault);
        std::this_thread::sleep_for(pause);
    }
    const std::uint8_t b = link_.read(4).at(0);
    // A non-zero high nibble marks the application: 0x93 reads as version 1.3.0, since two bits of
    // that nibble are kept. An exception leaves state as it was.
    if ((b & 0xF0) != 0) {
        state = application;
        return vel::version<unsigned char>(static_cast<unsigned char>((b >> 4) & 0x03),
                                           static_cast<unsigned char>(b & 0x0F), 0);
    }
    if (b == 0x01) {
        state = boot_stage;
        return vel::version<unsigned char>(0, 1, 0);
    }
    throw hw::exception(hw::HW_hardware_fault);
}

} // namespace kt

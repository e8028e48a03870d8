#pragma once

#include "hw/drivers/driver-rmxg/vt7g_status.h"
#include "hw/vt7g/communication.h"
#include "vel_cpp/utils/vel_semaphore.h"
#include "vel_cpp/utils/vel_string.h"

#include <cstdint>
#include <string>

namespace vt7g {

// Keeps the status record of a VT7G device up to date from the status frames
// of the control link (command 7, asked for or not) and the pattern-generator
// completion bits (command 71); asks for status and reboots, and waits after
// an open or a reboot until the device runs its FPGA.
class status_getter
{
public:
    status_getter(communication& link, communication::log_fn log, status_board& status, vel::semaphore& event,
                  vel::version<std::uint16_t>& core_version, vel::version<std::uint16_t>& controller_version);
    ~status_getter();
    status_getter(const status_getter&) = delete;
    status_getter& operator=(const status_getter&) = delete;

    // Asks for a status frame; true when one came within the time-out.
    bool request_status(std::uint32_t timeout_ms);
    bool reboot();
    bool reboot_to_bootloader();

    // True without cores, or when every core finished its program.
    bool all_oci_done() const;
    // Waits until all_oci_done() equals wanted or the time is up
    // (no_limit: no time limit); returns all_oci_done() at the end.
    bool wait_oci_done(bool wanted, std::uint32_t timeout_ms);

    // Asks for status until the first core reports a running FPGA; then sets
    // both version records and returns true. Each pass counts as 500 ms of
    // the start-up window whatever the pause of the timing profile, so the
    // window gives the same number of passes everywhere. A device that
    // answers without cores raises std::out_of_range.
    bool wait_for_startup(const std::string& serial, std::uint32_t timeout_ms);

    static constexpr std::uint32_t no_limit = 0xFFFFFFFF;
    static constexpr std::uint32_t reboot_timeout_ms = 5000;
    static constexpr std::uint32_t startup_pass_ms = 500;

private:
    bool request(std::uint8_t what, std::uint32_t timeout_ms);
    void log(const std::string& text) const;

    communication& link_;
    const communication::log_fn log_;
    status_board& status_;
    vel::semaphore& event_;
    vel::semaphore status_reply_{1, 0};
    vel::semaphore completion_{1, 0};
    vel::version<std::uint16_t>& core_version_;
    vel::version<std::uint16_t>& controller_version_;
};

} // namespace vt7g

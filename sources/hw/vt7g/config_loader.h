#pragma once

#include "hw/drivers/driver-rmxg/vt7g_config.h"
#include "hw/vt7g/communication.h"
#include "vel_cpp/utils/vel_semaphore.h"

#include <cstdint>
#include <mutex>

namespace vt7g {

// Sends the configuration and the run switches of a VT7G device over its
// control link. Each operation sends one frame and returns once the device
// answered with a frame of the same command (payload and acknowledge are not
// looked at); without an answer the frame goes once more, then the operation
// raises hw::exception 12. A configuration beyond its limits (limit_breach)
// raises hw::exception 5 before anything is sent.
class config_loader
{
public:
    explicit config_loader(communication& link);
    ~config_loader();
    config_loader(const config_loader&) = delete;
    config_loader& operator=(const config_loader&) = delete;

    // Command 1: the configuration's byte form.
    void load_config(const config& cfg);
    // Command 10: 0 stops the capture, 1 arms it.
    void set_capture_enable(std::uint8_t enable);
    // Command 12: 0 stops the pattern generator, 1 runs it.
    void set_oci_run(std::uint8_t run);
    // Stops, then runs the pattern generator.
    void resume_oci();
    // Command 13: the pattern-generator settings of every group, in the
    // order of cfg.groups.
    void load_oci_settings(const config& cfg);

    // The command-13 payload: 72 bytes per group, the group's
    // pattern-generator block then its two bank blocks, as in the byte form.
    static vel_com::bytes oci_settings_payload(const config& cfg);

    // Reply waits.
    static constexpr std::uint32_t config_timeout_ms = 200;
    static constexpr std::uint32_t capture_enable_timeout_ms = 500;
    static constexpr std::uint32_t oci_run_timeout_ms = 200;
    static constexpr std::uint32_t oci_settings_timeout_ms = 200;

private:
    communication& link_;
    vel::semaphore config_reply_{1, 0};
    std::mutex config_mutex_;
    std::mutex oci_settings_mutex_;
    vel::semaphore capture_enable_reply_{1, 0};
    vel::semaphore oci_run_reply_{1, 0};
    vel::semaphore oci_settings_reply_{1, 0};
};

} // namespace vt7g

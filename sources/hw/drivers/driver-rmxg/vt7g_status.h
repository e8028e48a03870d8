#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <vector>

namespace vt7g {

struct probe_status_t
{
    bool present = false;
    bool flag_p = false;
    std::uint8_t temperature = 0;
    bool flag_q = false;
    bool flag_r = false;
    bool flag_s = false;
};

// What the device reports of one capture core board.
struct core_status_t
{
    bool flag_a = false;
    bool flag_b = false;
    bool oci_done = false;
    // Sent in core record format 2 only; format 1 keeps the previous value.
    bool oci_paused = false;
    bool overflow = false;
    bool flag_d = false;
    bool triggered = false;
    // High nibble major, low nibble minor; 0 while the FPGA is not running.
    std::uint8_t fpga_version = 0;
    std::uint8_t buffer_level = 0;
    std::uint8_t value_b = 0;
    std::array<probe_status_t, 2> probes{};
};

// The device status record a VT7G core keeps up to date from status frames.
struct status_t
{
    std::uint8_t controller_major = 0;
    std::uint8_t controller_minor = 0;
    std::uint16_t controller_build = 0;
    std::uint8_t temperature = 0;
    bool clock_locked = false;
    bool flag_g = false;
    std::vector<core_status_t> cores;
};

// previous with a status frame applied (control-link command 7). A frame cut
// short raises std::out_of_range; a wrong format tag, core record format or
// probe tag raises std::runtime_error. previous is never touched.
status_t apply_status_frame(const status_t& previous, const std::vector<std::uint8_t>& payload);

// The status record shared between the link's receive thread, which
// publishes each parsed frame whole, and the readers on other threads, who
// get consistent copies.
class status_board
{
public:
    status_t get() const;
    void set(status_t status);
    // Applies a status frame to the current record; a malformed frame raises
    // (see apply_status_frame) and changes nothing.
    void apply_frame(const std::vector<std::uint8_t>& payload);
    // Command 71: oci_done of core i = bit i of the first payload byte (cores
    // past the eighth get false); std::out_of_range on an empty payload.
    void apply_oci_done(const std::vector<std::uint8_t>& payload);

private:
    mutable std::mutex mutex_;
    status_t status_;
};

} // namespace vt7g

#pragma once

#include "features/oci/oci_core.h"
#include "hw/drivers/driver-rmxg/vt7g_capabilities.h"
#include "hw/drivers/driver-rmxg/vt7g_config.h"
#include "hw/vt7g/config_loader.h"
#include "hw/vt7g/oci_loader.h"
#include "hw/vt7g/status_getter.h"

#include <cstdint>
#include <mutex>
#include <vector>

namespace vt7g {

// The pattern-generator callbacks of a VT7G device for oci::core. Output
// settings go into the core's configuration (sent with the next settings or
// configuration load); a program is loaded into every capture core and
// started.
//
// Channel ch is channel ch mod 18 of natural group ch / 18, whose entry is
// the one at position (entries - 1 - ch / 18); clock output c is output
// c mod 2 of the entry at position c / 2.
class oci_configurator : public oci::core::callbacks
{
public:
    // Every reference belongs to the core and outlives the configurator;
    // config_mutex guards cfg against the core's other users.
    oci_configurator(const capabilities& caps, config& cfg, std::mutex& config_mutex, config_loader& loader,
                     oci_loader_t& program_loader, status_getter& poller);
    oci_configurator(const oci_configurator&) = delete;
    oci_configurator& operator=(const oci_configurator&) = delete;

    static constexpr std::uint32_t sample_rate = 125000000;

    // mode_a and mode_b of each io type, and whether the type is usable.
    struct io_modes
    {
        std::uint8_t mode_a;
        std::uint8_t mode_b;
        bool usable;
    };
    static io_modes modes_of(oci::io_t io);

private:
    void clock_output_enable(std::uint64_t clock_output, bool enabled);
    void clock_output_value(std::uint64_t clock_output, std::uint64_t value);
    void idle_state(std::uint64_t channel, bool level);
    bool io(std::uint64_t channel, oci::io_t io);
    bool out_voltage(std::uint64_t channel, std::uint16_t millivolts);
    bool load(std::vector<oci::word>& program);
    bool done(std::uint32_t timeout_ms);

    // The entry of a channel or of a clock output (under config_mutex_).
    group_t& channel_entry(std::uint64_t channel);
    group_t& clock_entry(std::uint64_t clock_output);
    void set_loaded(bool loaded);

    const capabilities& caps_;
    config& config_;
    std::mutex& config_mutex_;
    config_loader& loader_;
    oci_loader_t& program_loader_;
    status_getter& poller_;
};

} // namespace vt7g

#pragma once

#include "hw/device_identification.h"
#include "hw/drivers/driver-rmxg/vt7g_config.h"
#include "vel_cpp/utils/vel_guarded_set.h"

#include <cstddef>
#include <cstdint>
#include <functional>

namespace vt7g {

// The limits of one VT7G model: its capture cores of 18 channels, the input
// probes of 9 channels (two per core), the sampling-clock divider, voltage
// ranges and the pattern-generator io types it offers. A model code other
// than 7731, 7732 or 7733 is a programming error.
struct capabilities
{
    // Trigger engines per capture core: engine 0 is trigger A, 1 trigger B.
    static constexpr std::uint8_t trig_engine_count = 2;
    // Channels of one capture core.
    static constexpr std::uint8_t channels_per_core = 18;
    // Capture cores of the largest model.
    static constexpr std::uint8_t max_cores = 3;

    explicit capabilities(hw::model_t model_code);
    capabilities(const capabilities&) = delete;
    capabilities& operator=(const capabilities&) = delete;

    // Channel count of a model: 7731 18, 7732 36, 7733 54.
    const std::function<std::size_t(hw::model_t)> ch_factory;
    const hw::model_t model;
    const std::size_t channels;
    const std::uint8_t groups_count;
    const std::uint8_t probes_count;
    // Largest divider of the 1 GHz sampling clock the sampling-rate popup offers.
    const std::uint16_t max_clk_div = limits::max_clock_divider;
    // Two pairs of values of the device description that no operation reads.
    const std::uint16_t spare_a[2] = {54944, 957};
    const std::uint16_t vout_max_mv = limits::vout_max_mv;
    const std::uint16_t vout_min_mv = limits::vout_min_mv;
    const std::uint16_t threshold_max_mv = limits::threshold_max_mv;
    const std::uint16_t threshold_min_mv = limits::threshold_min_mv;
    const std::uint16_t spare_b[2] = {2500, 0};
    // Pattern-generator io types: 0, 2 and 3, in that order (1 is not offered).
    vel::guarded_set<std::uint8_t> io_types;
};

} // namespace vt7g

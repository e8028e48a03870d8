/*
 * Ties a sink and a core to the current and the capture configuration of one device family. Both
 * records are held by value and copied whole under config_mutex_, so a reader never sees a
 * half-written one. The sampling period follows the current record, not the one a capture was
 * started with. Workspace_device forwards its typed getters and setter here after asserting the
 * type.
 */
#include "highlevel/workspace/family_pa2.h"

#include "features/devices/core_disposal.h"
#include "highlevel/workspace/workspace_device.h"
#include "vel_cpp/utils/vel_assert.h"

namespace workspace_family {

// ring_records sizes the sink, which must exist before the core, since the core is constructed
// with a reference to it.
pa2_part::pa2_part(const context& ctx, std::uint64_t ring_records)
    : capture_(std::make_shared<pa2::sink_t>(ctx.channels, ctx.transitions, ring_records, ctx.add_trig_fn,
                                             ctx.log_fn)),
      core_(hw::make_core<pa2::core>(*capture_, ctx.status_event))
{}

double pa2_part::sampling_period() const
{
    return 1.0 / config().sampling_rate;
}

pa2::config pa2_part::config() const
{
    std::lock_guard<std::mutex> lock(config_mutex_);
    return config_;
}

void pa2_part::set_config(const pa2::config& config)
{
    std::lock_guard<std::mutex> lock(config_mutex_);
    config_ = config;
}

pa2::config pa2_part::capture_config() const
{
    std::lock_guard<std::mutex> lock(config_mutex_);
    return capture_config_;
}

void pa2_part::set_capture_config(const pa2::config& config)
{
    std::lock_guard<std::mutex> lock(config_mutex_);
    capture_config_ = config;
}

std::unique_ptr<part> make_pa2(const context& ctx)
{
    return std::make_unique<pa2_part>(ctx);
}

demo_capture pa2_part::take_demo_capture()
{
    // Freezing the record and reading rate and sample count happen under one lock, so a set_config
    // in between cannot make them disagree. A rate of 200e6 gives a period of 5e-9.
    std::lock_guard<std::mutex> lock(config_mutex_);
    capture_config_ = config_;
    return {1.0 / config_.sampling_rate, static_cast<qint64>(config_.total_samples)};
}

} // namespace workspace_family

namespace {

workspace_family::pa2_part& pa2_of(workspace_family::part& family)
{
    // Unchecked downcast: each caller must have asserted the device type.
    return static_cast<workspace_family::pa2_part&>(family);
}

} // namespace

pa2::config Workspace_device::get_pa2_config() const
{
    VEL_ASSERT(_type == hw::device_t::pa);
    return pa2_of(*_family).config();
}

void Workspace_device::set_pa2_config(const pa2::config& config)
{
    VEL_ASSERT(_type == hw::device_t::pa);
    pa2_of(*_family).set_config(config);
}

pa2::config Workspace_device::get_pa2_capture_config() const
{
    VEL_ASSERT(_type == hw::device_t::pa);
    return pa2_of(*_family).capture_config();
}

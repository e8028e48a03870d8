/*
 * Completes the shared configuration part for one device family with its core construction, its
 * creation job and a demo period that allows for an external clock. The base class owns the
 * records and guards their replacement. The Workspace_device accessors hand out copies, so callers
 * never hold the shared record itself.
 */
#include "highlevel/workspace/family_rm5.h"

#include "features/devices/core_disposal.h"
#include "highlevel/workspace/workspace_device.h"
#include "vel_cpp/utils/vel_assert.h"

namespace workspace_family {

rm5_part::rm5_part(const context& ctx, std::uint64_t ring_records)
    : shared_config_part(
          std::make_shared<rm5::sink_t>(ctx.channels, ctx.transitions, ring_records, ctx.add_trig_fn,
                                        ctx.log_fn),
          [&ctx](rm5::sink_t& sink) {
              // Runs during the base constructor, once the sink exists, so capturing ctx by
              // reference is enough.
              return hw::make_core<rm5::core>(ctx.model, ctx.status_event, ctx.log_fn, ctx.trigger_mode,
                                              sink);
          },
          std::make_shared<const rm5::config_t>())
{}

double rm5_part::demo_period(const rm5::config_t& config) const
{
    // An external clock has no rate in the record, so -1.0 is returned in place of a period;
    // otherwise 500e6 gives 2e-9. The base's sampling_period does not look at ext_clock and still
    // returns the internal clock's period.
    return config.ext_clock != 0 ? -1.0 : 1.0 / config.sample_clock.get_frequency();
}

std::function<void(Workspace_device&)> rm5_part::creation_job()
{
    return [](Workspace_device& device) { device.rm5x_check_for_update(); };
}

std::unique_ptr<part> make_rm5(const context& ctx)
{
    return std::make_unique<rm5_part>(ctx);
}

} // namespace workspace_family

namespace {

workspace_family::rm5_part& rm5_of(workspace_family::part& family)
{
    // Unchecked downcast that relies on the type assertion in the callers.
    return static_cast<workspace_family::rm5_part&>(family);
}

} // namespace

rm5::config_t Workspace_device::get_rm5x_config() const
{
    VEL_ASSERT(_type == hw::device_t::rm5x);
    return *rm5_of(*_family).config();
}

void Workspace_device::set_rm5x_config(const rm5::config_t& config)
{
    VEL_ASSERT(_type == hw::device_t::rm5x);
    rm5_of(*_family).set_config(config);
}

rm5::config_t Workspace_device::get_rm5x_capture_config() const
{
    VEL_ASSERT(_type == hw::device_t::rm5x);
    return *rm5_of(*_family).capture_config();
}

/*
 * Supplies what this family adds to the shared configuration part: how its core is made, the clock
 * a new workspace starts with, and the job to run at creation. Storage, locking and swapping of
 * the records are left to the base class. The Workspace_device accessors turn its shared records
 * into plain copies.
 */
#include "highlevel/workspace/family_pe6.h"

#include "features/devices/core_disposal.h"
#include "highlevel/workspace/workspace_device.h"
#include "vel_cpp/utils/vel_assert.h"

namespace workspace_family {
namespace {

constexpr std::uint32_t pe6_alternative_clock_hz = 125000000;

// A new workspace samples at the alternative clock; the record of the last
// capture keeps the record's own default.
std::shared_ptr<const pe6::config_t> alternative_clock_config()
{
    // Changed while still private to this function; once returned as a pointer to const it can be
    // shared between threads without a lock on its contents.
    auto config = std::make_shared<pe6::config_t>();
    config->sample_clock.set_frequency(pe6_alternative_clock_hz);
    return config;
}

} // namespace

pe6_part::pe6_part(const context& ctx, std::uint64_t ring_records)
    : shared_config_part(
          std::make_shared<pe6::sink_t>(ctx.channels, ctx.transitions, ring_records, ctx.add_trig_fn,
                                        ctx.log_fn),
          [&ctx](pe6::sink_t& sink) {
              // The base constructor calls this before it returns, so the reference to ctx need
              // not outlive the construction.
              return hw::make_core<pe6::core>(ctx.status_event, sink, ctx.log_fn, ctx.trigger_mode);
          },
          alternative_clock_config())
{}

std::function<void(Workspace_device&)> pe6_part::creation_job()
{
    // Captures nothing of the part; the job works on the device it is handed.
    return [](Workspace_device& device) { device.pe6_check_for_update(); };
}

std::unique_ptr<part> make_pe6(const context& ctx)
{
    return std::make_unique<pe6_part>(ctx);
}

} // namespace workspace_family

namespace {

workspace_family::pe6_part& pe6_of(workspace_family::part& family)
{
    return static_cast<workspace_family::pe6_part&>(family);
}

} // namespace

pe6::config_t Workspace_device::get_pe6_config() const
{
    VEL_ASSERT(_type == hw::device_t::pe6);
    // The temporary shared pointer keeps the record alive until the copy is made, even if a setter
    // swaps in another meanwhile.
    return *pe6_of(*_family).config();
}

void Workspace_device::set_pe6_config(const pe6::config_t& config)
{
    VEL_ASSERT(_type == hw::device_t::pe6);
    pe6_of(*_family).set_config(config);
}

pe6::config_t Workspace_device::get_pe6_capture_config() const
{
    VEL_ASSERT(_type == hw::device_t::pe6);
    return *pe6_of(*_family).capture_config();
}

#include "highlevel/workspace/family_rm5.h"

#include "features/devices/core_disposal.h"
#include "highlevel/workspace/workspace_device.h"
#include "vel_cpp/utils/vel_assert.h"

namespace workspace_family {
namespace {

constexpr std::uint64_t rm5_watermark = 10000000;

} // namespace

rm5_part::rm5_part(const context& ctx)
    : capture_(std::make_shared<rm5::sink_t>(ctx.channels, ctx.transitions, rm5_watermark, ctx.add_trig_fn,
                                             ctx.log_fn)),
      core_(hw::make_core<rm5::core>(ctx.model, ctx.status_event, ctx.log_fn, ctx.trigger_mode, *capture_)),
      config_(std::make_shared<const rm5::config_t>()),
      capture_config_(std::make_shared<const rm5::config_t>())
{}

std::shared_ptr<const rm5::config_t> rm5_part::config() const
{
    std::lock_guard<std::mutex> lock(config_mutex_);
    return config_;
}

void rm5_part::set_config(const rm5::config_t& config)
{
    auto copy = std::make_shared<const rm5::config_t>(config);
    std::lock_guard<std::mutex> lock(config_mutex_);
    config_ = std::move(copy);
}

std::shared_ptr<const rm5::config_t> rm5_part::capture_config() const
{
    std::lock_guard<std::mutex> lock(config_mutex_);
    return capture_config_;
}

void rm5_part::set_capture_config(const rm5::config_t& config)
{
    auto copy = std::make_shared<const rm5::config_t>(config);
    std::lock_guard<std::mutex> lock(config_mutex_);
    capture_config_ = std::move(copy);
}

std::unique_ptr<part> make_rm5(const context& ctx)
{
    return std::make_unique<rm5_part>(ctx);
}

} // namespace workspace_family

namespace {

workspace_family::rm5_part& rm5_of(workspace_family::part& family)
{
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

/*
 * Keeps the current and the capture configuration of one device family by value under one mutex,
 * beside the sink and the core that is built over it. Getters return copies, so a caller's record
 * does not follow later changes. sampling_period and samples_count read the current record afresh,
 * while take_demo_capture freezes it as the capture record. Workspace_device reaches these records
 * through the stored base part.
 */
#include "highlevel/workspace/family_kt.h"

#include "features/devices/core_disposal.h"
#include "highlevel/workspace/workspace_device.h"
#include "vel_cpp/utils/vel_assert.h"

namespace workspace_family {
namespace {

constexpr std::uint64_t kt_watermark = 4000000;

} // namespace

// The core is built over *capture_, so the sink has to be made first; the members are declared in
// that order for this reason.
kt_part::kt_part(const context& ctx)
    : capture_(
          std::make_shared<sink_t>(ctx.channels, ctx.transitions, kt_watermark, ctx.add_trig_fn, ctx.log_fn)),
      core_(hw::make_core<core_t>(ctx.model, ctx.status_event, ctx.trigger_mode, *capture_)),
      config_(ctx.model), capture_config_(ctx.model)
{}

double kt_part::sampling_period() const
{
    return 1.0 / config().clk;
}

qint64 kt_part::samples_count() const
{
    return static_cast<qint64>(config().gen_depth);
}

kt::config kt_part::config() const
{
    std::lock_guard<std::mutex> lock(config_mutex_);
    return config_;
}

void kt_part::set_config(const kt::config& config)
{
    std::lock_guard<std::mutex> lock(config_mutex_);
    config_ = config;
}

kt::config kt_part::capture_config() const
{
    std::lock_guard<std::mutex> lock(config_mutex_);
    return capture_config_;
}

void kt_part::set_capture_config(const kt::config& config)
{
    std::lock_guard<std::mutex> lock(config_mutex_);
    capture_config_ = config;
}

std::unique_ptr<part> make_kt(const context& ctx)
{
    return std::make_unique<kt_part>(ctx);
}

demo_capture kt_part::take_demo_capture()
{
    // One lock covers the copy and all that is derived from it, so the result matches the frozen
    // record. config() must not be called in here, as it would lock the same non-recursive mutex
    // again.
    std::lock_guard<std::mutex> lock(config_mutex_);
    capture_config_ = config_;
    const double period = 1.0 / config_.clk;
    // In a generator mode every channel plays its pattern, and nothing is
    // captured; in mixed mode the outputs (push-pull or open drain) play.
    const bool generating = config_.mode == kt::opmode::gen || config_.mode == kt::opmode::gen_once;
    demo_capture capture{period, static_cast<qint64>(generating ? config_.gen_depth : config_.cap_depth)};
    for (std::size_t channel = 0; channel < config_.probe_mode.size(); ++channel) {
        // Bit n stands for channel n: in mixed mode, non-zero probe modes on channels 0 and 2
        // alone give 1 + 4 = 5. The 64-bit one keeps the shift valid for channels 32 to 63.
        if (generating || (config_.mode == kt::opmode::mixed && config_.probe_mode[channel] != 0))
            capture.played_channels |= std::uint64_t{1} << channel;
    }
    // gen_once plays its pattern too, but a single time, so it does not set the loop flag.
    capture.plays_in_loop = config_.mode == kt::opmode::gen;
    return capture;
}

} // namespace workspace_family

namespace {

workspace_family::kt_part& kt_of(workspace_family::part& family)
{
    // The cast is unchecked; it holds because the callers assert the device type first.
    return static_cast<workspace_family::kt_part&>(family);
}

} // namespace

kt::config Workspace_device::get_kt_config() const
{
    VEL_ASSERT(_type == hw::device_t::kt);
    return kt_of(*_family).config();
}

void Workspace_device::set_kt_config(const kt::config& config)
{
    VEL_ASSERT(_type == hw::device_t::kt);
    kt_of(*_family).set_config(config);
}

kt::config Workspace_device::get_kt_capture_config() const
{
    VEL_ASSERT(_type == hw::device_t::kt);
    return kt_of(*_family).capture_config();
}

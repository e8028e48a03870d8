/*
 * Holds the sink, the core and two by-value configuration records of one device family, with
 * config_mutex_ around each copy. Its creation job opens the device and closes it again through
 * the core. The Workspace_device accessors assert the device type, then reach the records through
 * a cast of the stored part.
 */
#include "highlevel/workspace/family_rm3.h"

#include "features/devices/core_disposal.h"
#include "highlevel/workspace/workspace_device.h"
#include "vel_cpp/utils/vel_assert.h"

#include <QDebug>

namespace workspace_family {
namespace {

constexpr std::uint64_t rm3_watermark = 10000000;

} // namespace

rm3_part::rm3_part(const context& ctx)
    : capture_(std::make_shared<rm3::sink_t>(ctx.channels, ctx.transitions, rm3_watermark, ctx.add_trig_fn,
                                             ctx.log_fn)),
      core_(hw::make_core<rm3::core>(ctx.model, ctx.log_fn, ctx.status_event, ctx.status_event,
                                     &ctx.trigger_mode, *capture_))
{}

std::function<void(Workspace_device&)> rm3_part::creation_job()
{
    // Opening prepares the board (revision, power, firmware) once, so that
    // the first capture starts at once; the device is left closed.
    return [core = core_](Workspace_device& device) {
        const bool opened = device.trycatch(QStringLiteral("rm3x open"), [&] {
            qDebug() << "rm3x open";
            core->open(device.get_serial_number());
            // An error that the core stored instead of throwing is raised here, inside the
            // trycatch, so that it counts as a failed open like a direct throw.
            core->exception_holder().rethrow_if_set();
        });
        // Close has its own trycatch and is skipped after a failed open.
        if (opened) {
            device.trycatch(QStringLiteral("rm3x close"), [&] { core->close(); });
        }
    };
}

rm3::config rm3_part::config() const
{
    std::lock_guard<std::mutex> lock(config_mutex_);
    return config_;
}

void rm3_part::set_config(const rm3::config& config)
{
    std::lock_guard<std::mutex> lock(config_mutex_);
    config_ = config;
}

rm3::config rm3_part::capture_config() const
{
    std::lock_guard<std::mutex> lock(config_mutex_);
    // This record changes through set_capture_config, not through set_config: edits made during a
    // capture leave it as it was.
    return capture_config_;
}

void rm3_part::set_capture_config(const rm3::config& config)
{
    std::lock_guard<std::mutex> lock(config_mutex_);
    capture_config_ = config;
}

std::unique_ptr<part> make_rm3(const context& ctx)
{
    return std::make_unique<rm3_part>(ctx);
}

} // namespace workspace_family

namespace {

workspace_family::rm3_part& rm3_of(workspace_family::part& family)
{
    // Valid only for a part of this family; the callers' type assertion is what ensures it.
    return static_cast<workspace_family::rm3_part&>(family);
}

} // namespace

rm3::config Workspace_device::get_rm3x_config() const
{
    VEL_ASSERT(_type == hw::device_t::rm3x);
    return rm3_of(*_family).config();
}

void Workspace_device::set_rm3x_config(const rm3::config& config)
{
    VEL_ASSERT(_type == hw::device_t::rm3x);
    rm3_of(*_family).set_config(config);
}

rm3::config Workspace_device::get_rm3x_capture_config() const
{
    VEL_ASSERT(_type == hw::device_t::rm3x);
    return rm3_of(*_family).capture_config();
}

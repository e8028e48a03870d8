/*
 * Builds the sink and core of one device family and holds its current and capture configurations
 * as shared records that stay unchanged once stored. A setter makes a fresh record and swaps the
 * pointer under config_mutex_, so a reader goes on with the one it already holds. sampling_period
 * follows the current record, while external_clock_mode judges by the capture record. The part
 * also turns the core's status into lines of text. The Workspace_device methods assert the device
 * type before they cast the stored part.
 */
#include "highlevel/workspace/family_vt7g.h"

#include "features/devices/core_disposal.h"
#include "features/trs/manager.h"
#include "highlevel/workspace/workspace_device.h"
#include "vel_cpp/utils/vel_assert.h"

#include <QCoreApplication>

#include <algorithm>

namespace workspace_family {
namespace {

// A default record with one group entry per capture core, the last master.
std::shared_ptr<const vt7g::config> model_config(hw::model_t model)
{
    const vt7g::capabilities caps(model);
    auto config = std::make_shared<vt7g::config>(caps.groups_count);
    // Every flag is cleared first so that exactly one master remains: three groups end as false,
    // false, true. The back() below needs at least one group.
    for (vt7g::group_t& group : config->groups) {
        group.master = false;
    }
    config->groups.back().master = true;
    return config;
}

QString info_text(const char* text)
{
    // The lookup context is Workspace_device, so translations of these texts have to be filed
    // under that name, with the same source text.
    return QCoreApplication::translate("Workspace_device", text);
}

} // namespace

// Both records are filled from the model at once, so neither pointer is ever null and the capture
// record can be read before a first capture.
vt7g_part::vt7g_part(const context& ctx, std::uint64_t ring_records)
    : transitions_(ctx.transitions),
      capture_(std::make_shared<vt7g::sink_t>(ctx.channels, ctx.transitions, ring_records, ctx.add_trig_fn,
                                              ctx.log_fn)),
      core_(
          hw::make_core<vt7g::core<>>(*capture_, ctx.status_event, ctx.model, ctx.log_fn, &ctx.trigger_mode)),
      config_(model_config(ctx.model)), capture_config_(model_config(ctx.model))
{}

double vt7g_part::sampling_period() const
{
    return 1.0 / config()->sampling_rate;
}

qint64 vt7g_part::samples_count() const
{
    // Taken from the transitions store, not from total_samples in the configuration.
    return transitions_.get_max_samples_count();
}

bool vt7g_part::external_clock_mode() const
{
    // The local pointer keeps the groups alive while the iterator is in use, even if another
    // thread replaces the capture record.
    const auto record = capture_config();
    // A record without a master entry (refused by a capture start, which
    // copies it first) samples on nothing external.
    const auto master = std::find_if(record->groups.begin(), record->groups.end(),
                                     [](const vt7g::group_t& group) { return group.master; });
    return master != record->groups.end() && master->state_clk_mode != vt7g::state_clk_mode_t::internal;
}

QStringList vt7g_part::info_lines() const
{
    // One status copy serves all the lines below, so temperature, clock and probes come from the
    // same reading.
    const vt7g::status_t device = core_->device_status();
    const auto controller = core_->controller_version();
    const auto fpga = core_->core_version();
    QStringList lines{
        info_text("Controler version: %1.%2.%3")
            .arg(controller.major)
            .arg(controller.minor)
            .arg(controller.patch),
        info_text("Core version: %1.%2.%3").arg(fpga.major).arg(fpga.minor).arg(fpga.patch),
        info_text("Device temperature: %1°C").arg(device.temperature),
        info_text("Motherboard clock: %1")
            .arg(device.clock_locked ? info_text("Locked") : info_text("False")),
    };
    // Until the first status frame there is no probe record: the probes show
    // as absent.
    const std::array<vt7g::probe_status_t, 2> probes =
        device.cores.empty() ? std::array<vt7g::probe_status_t, 2>{} : device.cores.front().probes;
    // One letter per probe: the array must grow with the probe count above, as the loop indexes it
    // by probe.
    const char letters[] = {'A', 'B'};
    for (std::size_t i = 0; i < probes.size(); ++i) {
        const vt7g::probe_status_t& probe = probes[i];
        // Untranslated, a present probe at 45 degrees reads "Probe A: T416 (45°C)" and an absent
        // one "Probe A: N/A", its third argument being empty.
        lines << info_text("Probe %1: %2%3")
                     .arg(QLatin1Char(letters[i]))
                     .arg(probe.present ? QStringLiteral("T416") : QStringLiteral("N/A"))
                     .arg(probe.present ? QStringLiteral(" (%1°C)").arg(probe.temperature) : QString());
    }
    return lines;
}

std::shared_ptr<const vt7g::config> vt7g_part::config() const
{
    std::lock_guard<std::mutex> lock(config_mutex_);
    return config_;
}

void vt7g_part::set_config(const vt7g::config& config)
{
    // Copied before the lock is taken, so that readers wait for a pointer move and not for the
    // allocation and copy of a whole record.
    auto copy = std::make_shared<const vt7g::config>(config);
    std::lock_guard<std::mutex> lock(config_mutex_);
    config_ = std::move(copy);
}

std::shared_ptr<const vt7g::config> vt7g_part::adjust_config(const std::function<void(vt7g::config&)>& adjust)
{
    // Here the lock spans copy, change and swap, so a concurrent set_config cannot be lost between
    // them. adjust therefore must not call back into methods that take config_mutex_. If it
    // throws, config_ still points to the old record.
    std::lock_guard<std::mutex> lock(config_mutex_);
    auto copy = std::make_shared<vt7g::config>(*config_);
    adjust(*copy);
    config_ = std::move(copy);
    // copy is empty after the move, so the result comes from config_, still under the lock.
    return config_;
}

std::function<void(Workspace_device&)> vt7g_part::creation_job()
{
    return [](Workspace_device& device) { device.vt7g_check_for_update(); };
}

std::shared_ptr<const vt7g::config> vt7g_part::capture_config() const
{
    std::lock_guard<std::mutex> lock(config_mutex_);
    return capture_config_;
}

void vt7g_part::set_capture_config(const vt7g::config& config)
{
    auto copy = std::make_shared<const vt7g::config>(config);
    std::lock_guard<std::mutex> lock(config_mutex_);
    capture_config_ = std::move(copy);
}

std::unique_ptr<part> make_vt7g(const context& ctx)
{
    return std::make_unique<vt7g_part>(ctx);
}

demo_capture vt7g_part::take_demo_capture()
{
    std::lock_guard<std::mutex> lock(config_mutex_);
    // Both slots now share one record; that is enough, because a later set_config replaces the
    // pointer in config_ and leaves the object alone.
    capture_config_ = config_;
    return {1.0 / config_->sampling_rate, static_cast<qint64>(config_->total_samples)};
}

} // namespace workspace_family

namespace {

workspace_family::vt7g_part& vt7g_of(workspace_family::part& family)
{
    // Unchecked downcast; the device type must have been asserted by the caller.
    return static_cast<workspace_family::vt7g_part&>(family);
}

} // namespace

oci::core::callbacks* Workspace_device::vt7g_get_oci_interface()
{
    VEL_ASSERT(_type == hw::device_t::vt7g);
    // The caller gets a plain pointer and does not own the interface behind it.
    return &vt7g_of(*_family).core().oci();
}

vt7g::config Workspace_device::get_vt7g_config() const
{
    VEL_ASSERT(_type == hw::device_t::vt7g);
    // Copies the whole record, groups included, so the caller may edit the result and pass it to
    // set_vt7g_config.
    return *vt7g_of(*_family).config();
}

void Workspace_device::set_vt7g_config(const vt7g::config& config)
{
    VEL_ASSERT(_type == hw::device_t::vt7g);
    vt7g_of(*_family).set_config(config);
}

vt7g::config Workspace_device::get_vt7g_capture_config() const
{
    VEL_ASSERT(_type == hw::device_t::vt7g);
    return *vt7g_of(*_family).capture_config();
}

#pragma once

// The VT7G family in the workspace: its capture pipeline, core and the two
// configuration records, each group entry per capture core of the model.

#include "highlevel/workspace/device_family.h"
#include "hw/drivers/driver-rmxg/vt7g_config.h"
#include "hw/vt7g/core.h"

#include <functional>
#include <memory>
#include <mutex>

namespace workspace_family {

class vt7g_part : public part
{
public:
    // Records of each capture group's pre-trigger ring.
    static constexpr std::uint64_t default_ring_records = 10000000;

    // ring_records: smaller for a harness with little memory.
    explicit vt7g_part(const context& ctx, std::uint64_t ring_records = default_ring_records);

    hw::status& status() override { return core_->status(); }
    std::uint8_t progress() const override { return core_->progress().get(); }
    vnt_core& trigger(int slot) override { return slot == 1 ? core_->trigger_b() : core_->trigger_a(); }
    bool has_trigger_set_b() const override { return true; }
    demo_capture take_demo_capture() override;
    double sampling_period() const override;
    qint64 samples_count() const override;
    bool external_clock_mode() const override;
    QStringList info_lines() const override;
    std::function<void(Workspace_device&)> creation_job() override;
    bool pattern_paused() const override { return core_->oci_paused(); }
    bool firmware_update_running() const override { return core_->update_running(); }
    void rethrow_stored_exception() override { core_->exceptions().rethrow_if_set(); }

    // Whole records: a reader keeps the record it got while a setter swaps in
    // a new one.
    std::shared_ptr<const vt7g::config> config() const;
    void set_config(const vt7g::config& config);
    std::shared_ptr<const vt7g::config> capture_config() const;
    // The copy a capture takes when it starts.
    void set_capture_config(const vt7g::config& config);
    // Copies the current record, lets adjust change the copy and puts it in
    // place of the current one, all under the record lock: a reader keeps
    // the record it holds, and a setter's record is never lost half-way. An
    // adjust that throws changes nothing.
    std::shared_ptr<const vt7g::config> adjust_config(const std::function<void(vt7g::config&)>& adjust);

    vt7g::core<>& core() { return *core_; }

private:
    trs::manager& transitions_;
    std::shared_ptr<vt7g::sink_t> capture_;
    std::shared_ptr<vt7g::core<>> core_;
    mutable std::mutex config_mutex_;
    std::shared_ptr<const vt7g::config> config_;
    std::shared_ptr<const vt7g::config> capture_config_;
};

std::unique_ptr<part> make_vt7g(const context& ctx);

} // namespace workspace_family

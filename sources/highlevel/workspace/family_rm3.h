#pragma once

// The RM3x family in the workspace: its capture pipeline, core and the two
// configuration records; the device is opened and closed once when its
// workspace is made.

#include "highlevel/workspace/device_family.h"
#include "hw/rm3/rm3_config.h"
#include "hw/rm3/rm3_core.h"

#include <memory>
#include <mutex>

namespace workspace_family {

class rm3_part : public part
{
public:
    explicit rm3_part(const context& ctx);

    hw::status& status() override { return core_->status(); }
    std::uint8_t progress() const override { return core_->progress().get(); }
    vnt_core& trigger(int slot) override { return slot == 1 ? core_->trig_b() : core_->trig_a(); }
    bool has_trigger_set_b() const override { return true; }
    demo_capture take_demo_capture() override;
    bool current_external_clock() const override { return config().ext_clock; }
    // The fixed period of the device's internal clock.
    double sampling_period() const override { return core_->capture_part().period(); }
    bool external_clock_mode() const override { return capture_config().ext_clock; }
    std::function<void(Workspace_device&)> creation_job() override;
    void rethrow_stored_exception() override { core_->exception_holder().rethrow_if_set(); }

    rm3::config config() const;
    void set_config(const rm3::config& config);
    rm3::config capture_config() const;
    // The copy a capture takes when it starts.
    void set_capture_config(const rm3::config& config);

    rm3::core& core() { return *core_; }

private:
    std::shared_ptr<rm3::sink_t> capture_;
    std::shared_ptr<rm3::core> core_;
    // Whole records: each read or write copies one under the lock.
    mutable std::mutex config_mutex_;
    rm3::config config_;
    rm3::config capture_config_;
};

std::unique_ptr<part> make_rm3(const context& ctx);

} // namespace workspace_family

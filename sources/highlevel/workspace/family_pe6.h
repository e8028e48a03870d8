#pragma once

// The PE6 family in the workspace: its capture pipeline, core and the two
// configuration records, held as whole shared records.

#include "highlevel/workspace/device_family.h"
#include "hw/pe6/config.h"
#include "hw/pe6/core.h"

#include <memory>
#include <mutex>

namespace workspace_family {

class pe6_part : public part
{
public:
    explicit pe6_part(const context& ctx);

    hw::status& status() override { return core_->status; }
    std::uint8_t progress() const override { return core_->progress.get(); }
    vnt_core& trigger(int slot) override { return core_->trig_engines[slot == 1 ? 1 : 0]; }
    bool has_trigger_set_b() const override { return true; }
    demo_capture take_demo_capture() override;
    double sampling_period() const override { return 1.0 / config()->sample_clock.get_frequency(); }

    // A reader keeps the record it got while a setter swaps in a new one.
    std::shared_ptr<const pe6::config_t> config() const;
    void set_config(const pe6::config_t& config);
    std::shared_ptr<const pe6::config_t> capture_config() const;

    pe6::core& core() { return *core_; }

private:
    std::shared_ptr<pe6::sink_t> capture_;
    std::shared_ptr<pe6::core> core_;
    mutable std::mutex config_mutex_;
    std::shared_ptr<const pe6::config_t> config_;
    std::shared_ptr<const pe6::config_t> capture_config_;
};

std::unique_ptr<part> make_pe6(const context& ctx);

} // namespace workspace_family

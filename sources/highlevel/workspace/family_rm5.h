#pragma once

// The RM5x family in the workspace: its capture pipeline, core and the two
// configuration records, held as whole shared records.

#include "highlevel/workspace/device_family.h"
#include "hw/rm5/config.h"
#include "hw/rm5/core.h"

#include <memory>
#include <mutex>

namespace workspace_family {

class rm5_part : public part
{
public:
    explicit rm5_part(const context& ctx);

    hw::status& status() override { return core_->status; }
    std::uint8_t progress() const override { return core_->progress.get(); }
    vnt_core& trigger(int slot) override { return core_->trig_engines[slot == 1 ? 1 : 0]; }
    bool has_trigger_set_b() const override { return true; }
    double sampling_period() const override { return 1.0 / config()->sample_clock.get_frequency(); }

    // A reader keeps the record it got while a setter swaps in a new one.
    std::shared_ptr<const rm5::config_t> config() const;
    void set_config(const rm5::config_t& config);
    std::shared_ptr<const rm5::config_t> capture_config() const;
    // The copy a capture takes when it starts.
    void set_capture_config(const rm5::config_t& config);

    rm5::core& core() { return *core_; }

private:
    std::shared_ptr<rm5::sink_t> capture_;
    std::shared_ptr<rm5::core> core_;
    mutable std::mutex config_mutex_;
    std::shared_ptr<const rm5::config_t> config_;
    std::shared_ptr<const rm5::config_t> capture_config_;
};

std::unique_ptr<part> make_rm5(const context& ctx);

} // namespace workspace_family

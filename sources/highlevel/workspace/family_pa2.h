#pragma once

// The PA2 family in the workspace: its capture pipeline, core and the two
// configuration records (one trigger list, no trigger settings B).

#include "highlevel/workspace/device_family.h"
#include "hw/drivers/driver-pa2/pa2_config.h"
#include "hw/pa2/pa2_core.h"

#include <memory>
#include <mutex>

namespace workspace_family {

class pa2_part : public part
{
public:
    // Records of each capture group's pre-trigger ring.
    static constexpr std::uint64_t default_ring_records = 10000000;

    // ring_records: smaller for a harness with little memory.
    explicit pa2_part(const context& ctx, std::uint64_t ring_records = default_ring_records);

    hw::status& status() override { return core_->status(); }
    std::uint8_t progress() const override { return core_->progress().get(); }
    vnt_core& trigger(int) override { return core_->trigger; }
    bool has_trigger_set_b() const override { return false; }
    demo_capture take_demo_capture() override;
    double sampling_period() const override;
    void rethrow_stored_exception() override { core_->rethrow_if_failed(); }

    pa2::config config() const;
    void set_config(const pa2::config& config);
    pa2::config capture_config() const;
    // The copy a capture takes when it starts.
    void set_capture_config(const pa2::config& config);

    pa2::core& core() { return *core_; }

private:
    std::shared_ptr<pa2::sink_t> capture_;
    std::shared_ptr<pa2::core> core_;
    // Whole records: each read or write copies one under the lock.
    mutable std::mutex config_mutex_;
    pa2::config config_;
    pa2::config capture_config_;
};

std::unique_ptr<part> make_pa2(const context& ctx);

} // namespace workspace_family

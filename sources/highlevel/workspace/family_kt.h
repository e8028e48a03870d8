#pragma once

// The KT family in the workspace: its capture pipeline, core and the two
// configuration records (one trigger list, no trigger settings B).

#include "highlevel/workspace/device_family.h"
#include "hw/kt/kt_config.h"
#include "hw/kt/kt_core.h"
#include "hw/zelvaro_capture/zelvaro_capture.h"

#include <memory>
#include <mutex>

namespace workspace_family {

class kt_part : public part
{
public:
    using sink_t = hw::zelvaro_capture<hw::logic_trs<std::uint8_t, std::uint8_t>>;
    using core_t = kt::core<sink_t>;

    explicit kt_part(const context& ctx);

    hw::status& status() override { return core_->status; }
    std::uint8_t progress() const override { return core_->progress.get(); }
    vnt_core& trigger(int) override { return core_->trigger; }
    bool has_trigger_set_b() const override { return false; }
    demo_capture take_demo_capture() override;
    double sampling_period() const override;
    qint64 samples_count() const override;
    void rethrow_stored_exception() override { core_->exception_holder.rethrow_if_set(); }

    kt::config config() const;
    void set_config(const kt::config& config);
    kt::config capture_config() const;
    // The copy a capture takes when it starts.
    void set_capture_config(const kt::config& config);

    core_t& core() { return *core_; }

private:
    std::shared_ptr<sink_t> capture_;
    std::shared_ptr<core_t> core_;
    // Whole records: each read or write copies one under the lock.
    mutable std::mutex config_mutex_;
    kt::config config_;
    kt::config capture_config_;
};

std::unique_ptr<part> make_kt(const context& ctx);

} // namespace workspace_family

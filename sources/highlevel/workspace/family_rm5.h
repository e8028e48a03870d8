#pragma once

// The RM5x family in the workspace: its capture pipeline, core and the two
// configuration records, held as whole shared records.

#include "highlevel/workspace/family_shared_config.h"
#include "hw/rm5/config.h"
#include "hw/rm5/core.h"

namespace workspace_family {

class rm5_part : public shared_config_part<rm5::config_t, rm5::core, rm5::sink_t>
{
public:
    // Records of each capture group's pre-trigger ring.
    static constexpr std::uint64_t default_ring_records = 10000000;

    // ring_records: smaller for a harness with little memory.
    explicit rm5_part(const context& ctx, std::uint64_t ring_records = default_ring_records);

    bool current_external_clock() const override { return config()->ext_clock != 0; }
    bool external_clock_mode() const override { return capture_config()->ext_clock != 0; }
    std::function<void(Workspace_device&)> creation_job() override;

private:
    double demo_period(const rm5::config_t& config) const override;
};

std::unique_ptr<part> make_rm5(const context& ctx);

} // namespace workspace_family

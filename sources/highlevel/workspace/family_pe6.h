#pragma once

// The PE6 family in the workspace: its capture pipeline, core and the two
// configuration records, held as whole shared records.

#include "highlevel/workspace/family_shared_config.h"
#include "hw/pe6/config.h"
#include "hw/pe6/core.h"

namespace workspace_family {

class pe6_part : public shared_config_part<pe6::config_t, pe6::core, pe6::sink_t>
{
public:
    // Records of each capture group's pre-trigger ring.
    static constexpr std::uint64_t default_ring_records = 10000000;

    // ring_records: smaller for a harness with little memory.
    explicit pe6_part(const context& ctx, std::uint64_t ring_records = default_ring_records);

    std::function<void(Workspace_device&)> creation_job() override;
};

std::unique_ptr<part> make_pe6(const context& ctx);

} // namespace workspace_family

// The PE6 family's capture sequence.

#include "features/varnet/vnt_core.h"
#include "highlevel/workspace/capture_limits.h"
#include "highlevel/workspace/capture_sequence.h"
#include "highlevel/workspace/family_pe6.h"
#include "highlevel/workspace/workspace_device.h"
#include "vel_cpp/utils/vel_assert.h"

#include <QDebug>

#include <algorithm>

void Workspace_device::pe6_start_sequence()
{
    VEL_ASSERT(_type == hw::device_t::pe6);
    auto& family = static_cast<workspace_family::pe6_part&>(*_family);
    auto& core = family.core();
    const hw::device_entry entry = open_entry();

    workspace_sequence::steps steps;
    steps.family = "pe6";
    steps.repeat = workspace_sequence::repeat_t::read_each_cycle;
    steps.first_stage_at_start = true;
    steps.take_config = [&] {
        bool may_repeat = false;
        family.take_capture_config([&](pe6::config_t& config) {
            const auto samples = static_cast<std::uint64_t>(std::max<std::int64_t>(config.samples, 0));
            const auto post = static_cast<std::uint64_t>(std::max<std::int64_t>(config.post_trig_samples, 0));
            const auto adjusted =
                capture_limits::adjust_post_trigger(_triggers[0]->mode.load() != vnt::mode_t::none,
                                                    _triggers[1]->mode.load() != vnt::mode_t::none, samples,
                                                    post, static_cast<std::uint8_t>(config.trig_sequence));
            config.post_trig_samples = static_cast<std::int64_t>(adjusted.post_trigger);
            config.trig_sequence = adjusted.sequence_mode;
            may_repeat = adjusted.may_repeat;
        });
        return may_repeat;
    };
    steps.open = [&] { core.open(entry); };
    // The core raises the logic level below 1200 mV to 1200 in its copy; a
    // start resets the capture and its stored error.
    steps.start_cycle = [&] {
        core.set_config(*family.capture_config());
        core.start();
    };
    steps.cfg_done = [&] { return core.cfg_done(); };
    steps.trig_flag = [&] { return core.trig_flag(); };
    steps.ready_flag = [&] { return core.ready_flag(); };
    steps.capture_running = [&] { return core.capture_busy(); };
    steps.close = [&](bool aborted) {
        qDebug() << "pe6 raise_exception";
        if (aborted) {
            // The close waits for the run to let go of the device.
            core.stop();
        }
        qDebug() << "pe6 close";
        // Closed before the run's error is reported: the port is not left
        // open after a failed run, and the run has ended, so an error it
        // left after its last flag is not missed.
        core.close();
        if (!aborted) {
            core.exception_holder.rethrow_if_set();
        }
    };
    run_capture_sequence(steps);
}

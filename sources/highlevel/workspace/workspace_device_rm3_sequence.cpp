// The RM3x family's capture sequence.

#include "features/varnet/vnt_core.h"
#include "highlevel/workspace/capture_limits.h"
#include "highlevel/workspace/capture_sequence.h"
#include "highlevel/workspace/family_rm3.h"
#include "highlevel/workspace/workspace_device.h"
#include "vel_cpp/utils/vel_assert.h"

#include <QDebug>

#include <chrono>
#include <thread>

// Fills a table of callbacks and hands it to run_capture_sequence(). The lambdas capture family,
// core and serial by reference, so they must not be called after this method returns.
void Workspace_device::rm3x_start_sequence()
{
    VEL_ASSERT(_type == hw::device_t::rm3x);
    // The cast is unchecked and relies on the type asserted above.
    auto& family = static_cast<workspace_family::rm3_part&>(*_family);
    auto& core = family.core();
    const std::string serial = get_serial_number();

    workspace_sequence::steps steps;
    steps.family = "rm3x";
    steps.repeat = workspace_sequence::repeat_t::fixed_at_start;
    steps.first_stage_at_start = false;
    // Adjusts the post-trigger length and sequence mode to the trigger slots in use, and returns
    // whether the run may repeat.
    steps.take_config = [&] {
        rm3::config config = family.config();
        const auto adjusted = capture_limits::adjust_post_trigger(
            _triggers[0]->mode.load() != vnt::mode_t::none, _triggers[1]->mode.load() != vnt::mode_t::none,
            config.samples, config.post_trig_samples, config.trig_sequence);
        config.post_trig_samples = adjusted.post_trigger;
        config.trig_sequence = adjusted.sequence_mode;
        family.set_config(config);
        // start_cycle reads this capture record, not the one set above, so both must receive the
        // adjusted values and this step has to come before a start.
        family.set_capture_config(config);
        return adjusted.may_repeat;
    };
    steps.open = [&] { core.open(serial); };
    // The core takes the external-trigger flags and polarities of its
    // slots itself; a start also resets the capture and its stored error.
    steps.start_cycle = [&] { core.start(family.capture_config()); };
    steps.cfg_done = [&] { return core.capture_part().cfg_done(); };
    steps.trig_flag = [&] { return core.capture_part().trig_flag(); };
    steps.ready_flag = [&] { return core.capture_part().ready_flag(); };
    steps.capture_running = [&] { return core.capture_running(); };
    steps.close = [&](bool aborted) {
        qDebug() << "rm3x close";
        // The link never goes from under a run that still stops.
        if (aborted && core.capture_running()) {
            core.abort();
        }
        // Polls every 10 ms with no time limit, so the close waits for as long as
        // capture_running() stays true.
        while (core.capture_running()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        core.close();
    };
    run_capture_sequence(steps);
}

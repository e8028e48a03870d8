// The RM5x family's capture sequence.

#include "features/varnet/vnt_core.h"
#include "highlevel/workspace/capture_limits.h"
#include "highlevel/workspace/capture_sequence.h"
#include "highlevel/workspace/family_rm5.h"
#include "highlevel/workspace/workspace_device.h"
#include "vel_cpp/utils/vel_assert.h"

#include <QDebug>

#include <chrono>
#include <thread>

// Builds the callback table that run_capture_sequence() works through. The callbacks refer to this
// method's locals, entry included, and are valid only until it returns.
void Workspace_device::rm5x_start_sequence()
{
    VEL_ASSERT(_type == hw::device_t::rm5x);
    auto& family = static_cast<workspace_family::rm5_part&>(*_family);
    auto& core = family.core();
    const hw::device_entry entry = open_entry();

    workspace_sequence::steps steps;
    steps.family = "rm5x";
    steps.repeat = workspace_sequence::repeat_t::read_each_cycle;
    steps.first_stage_at_start = true;
    steps.take_config = [&] {
        // Carries the result out of the callback below, which edits the record in place. It stays
        // false if that callback is not run, so the capture would then not repeat.
        bool may_repeat = false;
        family.take_capture_config([&](rm5::config_t& config) {
            const auto adjusted = capture_limits::adjust_post_trigger(
                _triggers[0]->mode.load() != vnt::mode_t::none,
                _triggers[1]->mode.load() != vnt::mode_t::none, config.samples, config.post_trig_samples,
                static_cast<std::uint8_t>(config.trig_sequence));
            config.post_trig_samples = adjusted.post_trigger;
            config.trig_sequence = adjusted.sequence_mode;
            may_repeat = adjusted.may_repeat;
        });
        return may_repeat;
    };
    steps.open = [&] {
        // A close of the previous run may still be under way on its thread.
        while (core.close_busy()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        core.open(entry);
    };
    // The core raises each logic level below 1200 mV to 1200 in its copy,
    // resets the capture and its stored error.
    steps.start_cycle = [&] { core.start(*family.capture_config()); };
    steps.cfg_done = [&] { return core.cfg_done(); };
    steps.trig_flag = [&] { return core.trig_flag(); };
    steps.ready_flag = [&] { return core.ready_flag(); };
    steps.capture_running = [&] { return core.capture_busy(); };
    // Ignores the aborted flag and does not wait for the capture to end before closing. If the
    // close is still busy afterwards, the next run meets it in the loop of its open step.
    steps.close = [&](bool) {
        qDebug() << "rm5x close";
        core.close();
    };
    run_capture_sequence(steps);
}

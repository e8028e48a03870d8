// The PA2 family's capture sequence: one cycle; an abort leaves the close
// to the abort.

#include "highlevel/workspace/capture_sequence.h"
#include "highlevel/workspace/family_pa2.h"
#include "highlevel/workspace/workspace_device.h"
#include "vel_cpp/utils/vel_assert.h"

#include <QDebug>

// Fills a table of callbacks around the PA2 core and hands it to run_capture_sequence, which
// drives the capture. Taking the configuration stores the current settings as the capture's own,
// and starting a cycle passes that copy to the core, so it must be taken first. The callbacks
// refer to locals and are valid only until this method returns.
void Workspace_device::pa2_start_sequence()
{
    VEL_ASSERT(_type == hw::device_t::pa);
    auto& family = static_cast<workspace_family::pa2_part&>(*_family);
    auto& core = family.core();
    const std::string serial = get_serial_number();

    workspace_sequence::steps steps;
    steps.family = "pa2";
    steps.repeat = workspace_sequence::repeat_t::never;
    steps.first_stage_at_start = false;
    steps.take_config = [&] {
        family.set_capture_config(family.config());
        // False means that this capture may not repeat, in line with repeat_t::never above.
        return false;
    };
    steps.open = [&] { core.open(serial); };
    steps.start_cycle = [&] {
        core.set_config(family.capture_config());
        core.start();
    };
    steps.cfg_done = [&] { return core.cfg_done(); };
    steps.trig_flag = [&] { return core.trig_flag(); };
    steps.ready_flag = [&] { return core.ready_flag(); };
    steps.capture_running = [&] { return !core.is_idle(); };
    steps.close = [&](bool) {
        qDebug() << "pa2 close";
        core.close();
    };
    run_capture_sequence(steps);
}

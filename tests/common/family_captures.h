#pragma once

// A capture of each device family at its largest depth, on the family's demo
// device or on its emulator, for the tests and the benchmark that stop one
// while it is under way. An emulator is armed and waits for a trigger that
// does not come (the PA2, which has none, streams on), so that its capture
// runs until it is stopped.

#include "common/vt7g_carried_firmware.h"
#include "highlevel/workspace/workspace_device.h"
#include "hw/drivers/driver-pa2/pa2_config.h"
#include "hw/drivers/driver-rmxg/vt7g_config.h"
#include "hw/kt/kt_config.h"
#include "hw/pe6/config.h"
#include "hw/rm3/rm3_config.h"
#include "hw/rm5/config.h"
#include "hw/simulated/d2xx_sim_device.h"
#include "hw/simulated/known_signal.h"
#include "hw/simulated/kt/kt_device.h"
#include "hw/simulated/pa2/pa2_device.h"
#include "hw/simulated/pe6/pe6_device.h"
#include "hw/simulated/pe6/serial_sim_backend.h"
#include "hw/simulated/rm3/rm3_device.h"
#include "hw/simulated/rm5/rm5_device.h"
#include "hw/simulated/sim_environment.h"

#include <cstdint>
#include <memory>

namespace family_captures {

// An emulated device plugged for the object's lifetime.
using plugged = std::shared_ptr<void>;

struct family
{
    const char* name;
    const char* demo_serial;
    const char* emulator_serial;
    // The largest depth of the family's configuration.
    void (*largest)(Workspace_device&);
    // Plugs the emulator into the simulated libraries, armed and waiting.
    plugged (*plug)(sim::environment&);
};

constexpr std::uint64_t tera = 1000000000000ULL;

template <typename Device>
plugged plug_board(sim::environment& env, std::shared_ptr<Device> board)
{
    board->plug_into(env);
    return plugged(nullptr, [board, &env](void*) { board->pull_out_of(env); });
}

inline const family families[] = {
    {"Kt", "6403124-DEMO", "6403123A0081",
     [](Workspace_device& d) {
         kt::config c = d.get_kt_config();
         const kt::config memory(d.get_model());
         c.cap_depth = memory.cap_depth;
         c.post_trig_depth = memory.post_trig_depth;
         d.set_kt_config(c);
     },
     [](sim::environment& env) {
         auto board = std::make_shared<sim::kt_device>("6403123A0081");
         board->hold_trigger(true);
         return plug_board(env, board);
     }},
    {"Rm3", "6404610-DEMO", "6404610A0081",
     [](Workspace_device& d) {
         rm3::config c = d.get_rm3x_config();
         c.samples = 2 * tera;
         c.post_trig_samples = c.samples / 10 * 9;
         d.set_rm3x_config(c);
     },
     [](sim::environment& env) {
         auto board = std::make_shared<sim::rm3_device>("6404610A0081", sim::rm3_device::revision::b);
         board->play(sim::known_signal::pattern(9, 40000, 2000, 5));
         board->hold_trigger(true);
         return plug_board(env, board);
     }},
    {"Vt7g", "6405733-DEMO", "6405731-0081",
     [](Workspace_device& d) {
         vt7g::config c = d.get_vt7g_config();
         c.total_samples = tera;
         c.post_trig_samples = tera / 10 * 9;
         d.set_vt7g_config(c);
     },
     [](sim::environment& env) {
         auto board = std::make_shared<sim::vt7g_device>("6405731-0081");
         vt7g_install_carried_firmware(*board);
         board->set_capture_signal(sim::known_signal::pattern(18, 12000, 1000, 3));
         board->set_trigger_on_arm(false);
         return plug_board(env, board);
     }},
    {"Pa2", "6401317-DEMO", "6401317A0081",
     [](Workspace_device& d) {
         pa2::config c = d.get_pa2_config();
         c.total_samples = tera;
         c.post_trigger_samples = tera / 10 * 9;
         d.set_pa2_config(c);
     },
     [](sim::environment& env) {
         auto board = std::make_shared<sim::pa2_device>("6401317A0081");
         board->set_signal(sim::known_signal::pattern(4, 40000, 2000, 9));
         return plug_board(env, board);
     }},
    {"Rm5", "6404620-DEMO", "6404620A0081",
     [](Workspace_device& d) {
         rm5::config_t c = d.get_rm5x_config();
         c.samples = tera;
         c.post_trig_samples = tera / 10 * 9;
         d.set_rm5x_config(c);
     },
     [](sim::environment& env) {
         auto board = std::make_shared<sim::rm5_device>("6404620A0081");
         board->set_version(6); // as the image of the resources: no update
         board->load_signal(sim::known_signal::pattern(9, 40000, 2000, 5));
         board->set_trigger_hold(true);
         return plug_board(env, board);
     }},
    {"Pe6", "6403125-DEMO", "6403125A0081",
     [](Workspace_device& d) {
         pe6::config_t c = d.get_pe6_config();
         c.samples = 10000000000LL;
         c.post_trig_samples = 9000000000LL;
         d.set_pe6_config(c);
     },
     [](sim::environment& env) {
         auto board = std::make_shared<sim::pe6_device>("6403125A0081");
         board->set_version(2); // as the image of the resources: no update
         board->load_signal(sim::known_signal::pattern(4, 40000, 2000, 7));
         board->set_trigger_hold(true);
         auto ports = std::make_shared<sim::serial_environment>();
         ports->serial().plug(board);
         // Its USB bridge is what the devices monitor lists.
         env.d2xx().plug(std::make_shared<sim::d2xx_device>("6403125A0081", "PE6"));
         return plugged(nullptr, [ports, &env](void*) {
             env.d2xx().unplug("6403125A0081");
             ports->serial().unplug("6403125A0081");
         });
     }},
};

} // namespace family_captures

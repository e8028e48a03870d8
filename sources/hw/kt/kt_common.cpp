/*
 * Gives the parts of a KT core their common device actions: mode commands, the configuration
 * frame, the stop sequence and the run lock. They work on the shared link, status and config, so
 * stop() changes what later frames contain.
 */
#include "hw/kt/kt_common.h"

#include "hw/drivers/ftdi/d2xx_device.h"
#include "hw/exception.h"
#include "hw/status.h"
#include "hw/timing_profile.h"
#include "vel_cpp/utils/vel_progress.h"

#include <chrono>
#include <thread>

namespace kt {

void send_command(d2xx::device& link, std::uint8_t v)
{
    link.write({0xF0, v});
    std::this_thread::sleep_for(std::chrono::milliseconds(hw::timing().kt_command_pause_ms));
}

common::common(d2xx::device& link_, vel::progress& progress_, hw::status& status_, std::timed_mutex& busy_,
               vel::semaphore& event_)
    : link(link_), progress(progress_), status(status_), busy(busy_), event(event_),
      config(static_cast<hw::model_t>(0))
{}

common::~common()
{
    abort.notify();
}

void common::send_config(std::uint8_t cap_side, std::uint8_t gen_side)
{
    config.cap_side = cap_side;
    config.gen_side = gen_side;
    // An invalid config makes frame() throw before anything is written.
    link.write(kt::config::frame(config, {}));
}

void common::stop()
{
    // With probe modes and pulls at zero, the frame's drive mask is empty. The change stays in
    // config, so a new run must load its configuration again.
    config.probe_mode.fill(0);
    config.pull_enable.fill(0);
    send_config(1, 0);
    status.set(hw::state_t::preparing);
    progress.set(0);
    send_command(link, 0);
    // Purging last also drops bytes that came in before the device went idle.
    link.purge(d2xx::purge_rx);
}

std::unique_lock<std::timed_mutex> common::lock_for_run()
{
    std::unique_lock<std::timed_mutex> lock(busy, std::defer_lock);
    if (!lock.try_lock_for(std::chrono::milliseconds(hw::timing().kt_run_busy_ms))) {
        status.set(hw::state_t::idle);
        throw hw::exception(hw::HW_busy);
    }
    return lock;
}

} // namespace kt

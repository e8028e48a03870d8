/*
 * Keeps the process-wide lock and time stamp as function-local statics, created on first use. The
 * stamp has its own mutex, so its age can be read without waiting for a running transfer.
 */
#include "hw/drivers/ftdi/ftdi_lock.h"

#include "vel_cpp/utils/vel_elapsed_timer.h"

namespace d2xx {
namespace {

struct stamp_state
{
    std::mutex mutex;
    vel::elapsed_timer stamp;
};

stamp_state& stamp()
{
    static stamp_state state;
    return state;
}

} // namespace

std::mutex& ftdi_lock()
{
    static std::mutex lock;
    return lock;
}

void restart_stamp()
{
    stamp_state& state = stamp();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.stamp.restart();
}

std::int64_t stamp_age_ms()
{
    stamp_state& state = stamp();
    std::lock_guard<std::mutex> lock(state.mutex);
    return state.stamp.elapsed_ms();
}

bus_session::bus_session() : lock_(ftdi_lock())
{
    restart_stamp();
}

bus_session::~bus_session()
{
    // Runs before lock_ is released, so the next holder already sees the fresh stamp.
    restart_stamp();
}

void touch_process_state()
{
    ftdi_lock();
    stamp();
}

} // namespace d2xx

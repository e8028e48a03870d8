/*
 * Drains stale bytes from the device link so that the next exchange starts with an empty receive
 * queue, giving up after a time limit.
 */
#include "hw/rm3/internal/fifo_flush.h"

#include "hw/drivers/ftdi/d2xx_api.h"
#include "hw/drivers/ftdi/d2xx_device.h"
#include "hw/timing_profile.h"
#include "vel_cpp/utils/vel_elapsed_timer.h"

#include <chrono>
#include <thread>
#include <vector>

namespace rm3 {

void pause_ms(std::int64_t milliseconds)
{
    if (milliseconds > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void flush_fifo(d2xx::device& link)
{
    const hw::rm3_timing timing = hw::timing().rm3;
    // Started before the zero bytes, so the settling pause counts towards the flush limit.
    const vel::elapsed_timer since;
    link.write(std::vector<std::uint8_t>(100, 0x00));
    pause_ms(timing.flush_settle_ms);
    while (link.queue_status() != 0) {
        link.purge(d2xx::purge_rx);
        link.write_byte(0xF3);
        if (since.elapsed_ms() > timing.flush_limit_ms)
            break;
        // Pausing on an empty queue gives late bytes time to show up in the loop's next check.
        if (link.queue_status() == 0)
            pause_ms(timing.flush_empty_pause_ms);
    }
}

} // namespace rm3

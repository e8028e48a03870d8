#pragma once

#include <cstdint>
#include <mutex>

namespace d2xx {

// Serialises the wrapped D2XX operations of every device of the process.
// Lock order: this lock, then the stamp's own lock.
std::mutex& ftdi_lock();

// The last-communication stamp: restarted at the start of every wrapped D2XX
// operation, so the devices monitor keeps its bus listings out of transfers.
void restart_stamp();
std::int64_t stamp_age_ms();

// Makes sure the process-wide lock and stamp exist, so that an object created
// after this call (the devices monitor) is destroyed before them at exit.
void touch_process_state();

} // namespace d2xx

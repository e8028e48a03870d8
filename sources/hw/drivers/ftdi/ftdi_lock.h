#pragma once

#include <cstdint>
#include <mutex>

namespace d2xx {

// Serialises the wrapped D2XX operations of every device of the process.
// Lock order: this lock, then the stamp's own lock.
std::mutex& ftdi_lock();

// The last-communication stamp: restarted at the start of every wrapped D2XX
// operation and every pass of the PE6 serial link, so the devices monitor
// keeps its bus listings out of transfers.
void restart_stamp();
std::int64_t stamp_age_ms();

// Holds the FTDI lock for a whole sequence of direct D2XX calls (an EEPROM
// rewrite) and counts the sequence as device I/O: the stamp is restarted when
// it starts and again when it ends. The devices monitor checks the stamp and
// lists the bus under this lock, so it lists neither during the sequence nor
// within its quiet time after it.
class bus_session
{
public:
    bus_session();
    ~bus_session();
    bus_session(const bus_session&) = delete;
    bus_session& operator=(const bus_session&) = delete;

private:
    std::lock_guard<std::mutex> lock_;
};

// Makes sure the process-wide lock and stamp exist, so that an object created
// after this call (the devices monitor) is destroyed before them at exit.
void touch_process_state();

} // namespace d2xx

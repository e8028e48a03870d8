#pragma once

#include "hw/drivers/driver-pa2/pa2_status.h"
#include "hw/pa2/communication.h"
#include "hw/pa2/console.h"
#include "vel_cpp/utils/vel_semaphore.h"

#include <cstdint>

namespace pa2 {

// Keeps the status record of a PA2 device up to date from the status
// replies of the control link (command 7, asked for or not) and asks for
// them. Each reply is stored whole, notifies the core's event and sets or
// clears the link's overrun flag ("status_getter: overrun!\n" when set).
// A reply that does not begin with 2 is dropped with a diagnostic and counts
// as no reply; one shorter than 11 bytes raises std::out_of_range in the
// receive thread, which prints it.
class status_getter
{
public:
    status_getter(communication& link, status_board& status, vel::semaphore& event, print_fn print);
    ~status_getter();
    status_getter(const status_getter&) = delete;
    status_getter& operator=(const status_getter&) = delete;

    // Asks for a status reply; true when one came within the time-out.
    bool request(std::uint32_t timeout_ms);
    // request(); without a reply prints "NR8\n" and raises hw::exception 12.
    void request_or_throw(std::uint32_t timeout_ms);

private:
    void on_reply(const vel_com::bytes& payload);

    communication& link_;
    status_board& status_;
    vel::semaphore& event_;
    const print_fn print_;
    vel::semaphore reply_{1, 0};
};

} // namespace pa2

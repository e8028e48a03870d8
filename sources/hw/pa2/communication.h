#pragma once

#include "hw/drivers/driver-libusb/interface_bulk.h"
#include "hw/pa2/console.h"
#include "hw/velcom_link/velcom_link.h"

#include <atomic>
#include <cstdint>

namespace pa2 {

// The two bulk interfaces of a PA2 device: the sample stream and the
// control link.
constexpr std::uint8_t data_interface = 0;
constexpr std::uint8_t data_out_endpoint = 0x01;
constexpr std::uint8_t data_in_endpoint = 0x81;
constexpr std::uint8_t control_interface = 1;
constexpr std::uint8_t control_out_endpoint = 0x02;
constexpr std::uint8_t control_in_endpoint = 0x82;

// Control-link command codes.
namespace command {
constexpr std::uint8_t config = 1;
constexpr std::uint8_t status = 7;
constexpr std::uint8_t ping = 8;
} // namespace command

// The control link of one PA2 device: the shared vel_com link with the
// PA2's rules. A ping answer is any payload that begins with the ping
// bytes; once answered, the link stays answered for the life of the core,
// across a close and reopen, and pings no more. Failures are printed as the
// PA2 prints them ("NR1\n" for a full queue, "LibUSB ERR - %d\n" for a lost
// frame, "Error: ..." from the receive thread and short texts from the
// transmit thread).
class communication : public hw::velcom_link
{
public:
    communication(libusb::interface_bulk& control, print_fn print);
    communication(const communication&) = delete;
    communication& operator=(const communication&) = delete;

    // The device answered a ping.
    bool answered() const { return is_alive(); }

    // The device lost samples: copied from every status reply.
    bool overrun() const { return overrun_; }
    void set_overrun(bool overrun) { overrun_ = overrun; }

private:
    std::atomic<bool> overrun_{false};
};

} // namespace pa2

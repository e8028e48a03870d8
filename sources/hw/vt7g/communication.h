#pragma once

#include "hw/d3xx/d3xx_buffered_device.h"
#include "hw/drivers/driver-libusb/interface_bulk.h"
#include "hw/velcom_link/velcom_link.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vt7g {

// Where the control link of a VT7G device lives on its USB device.
constexpr std::uint8_t control_interface = 2;
constexpr std::uint8_t control_out_endpoint = 0x04;
constexpr std::uint8_t control_in_endpoint = 0x84;
// The USB device that carries the control link.
constexpr std::uint16_t usb_vendor_id = 0x1FC9;
constexpr std::uint16_t usb_product_id = 0x4E17;

// Control-link command codes.
namespace command {
constexpr std::uint8_t config = 1;
constexpr std::uint8_t file = 2;
constexpr std::uint8_t trigger_word = 5;
constexpr std::uint8_t status = 7;
constexpr std::uint8_t ping = 8;
constexpr std::uint8_t capture_enable = 10;
constexpr std::uint8_t oci_run = 12;
constexpr std::uint8_t oci_settings = 13;
constexpr std::uint8_t oci_done = 71;
} // namespace command

// The framing of the control link, the same in both directions.
vel_com::config link_framing();

// The control link of one VT7G device: the shared vel_com link (frames
// queued and written by a transmit thread, read, parsed and handed to their
// handlers by a receive thread that pings until the device answers) with
// the VT7G's rules: a ping answer is exactly the ping bytes, the link stops
// being alive when the device is closed, and failures go to the core's log.
// The link also owns the USB 3 data ports of the device's capture cores.
class communication : public hw::velcom_link
{
public:
    using log_fn = std::function<void(std::string)>;

    // Starts both threads; the link pings once the handle has a device open.
    // A send that finds the queue full logs "No response after TX" and
    // raises hw::exception 12.
    communication(libusb::interface_bulk& bulk, log_fn log);
    // Closes the USB 3 ports, then stops and joins both threads.
    ~communication();
    communication(const communication&) = delete;
    communication& operator=(const communication&) = delete;

    // Creates and opens one USB 3 port per capture core ("640587700001"...,
    // "VT7G-CORE"). Ports already open are kept; a fourth core raises
    // std::out_of_range, a port that fails to open d3xx::exception.
    void create_usb3_interfaces(std::uint8_t cores);
    void clear_usb3_interfaces();
    // By core index; at() raises std::out_of_range past the end.
    std::vector<std::unique_ptr<d3xx::buffered_device>>& usb3_ports() { return ports_; }

private:
    void log(const std::string& text) const;

    const log_fn log_;
    std::vector<std::unique_ptr<d3xx::buffered_device>> ports_;
};

} // namespace vt7g

#pragma once

#include "hw/d3xx/d3xx_buffered_device.h"
#include "hw/drivers/driver-libusb/interface_bulk.h"
#include "vel_cpp/utils/vel_blocking_queue.h"
#include "vel_cpp/velcom/velcom_interpreter.h"
#include "vel_cpp/velcom/velcom_packetizer.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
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

// The control link of one VT7G device: vel_com frames over one libusb bulk
// interface. A transmit thread writes the queued frames; a receive thread
// reads, pings the device until it answers, and calls the handler registered
// for each received frame on its own thread, in frame order. The link also
// owns the USB 3 data ports of the device's capture cores.
class communication
{
public:
    using handler_fn = std::function<void(vel_com::acknowledge, vel_com::bytes)>;
    using log_fn = std::function<void(std::string)>;

    // Starts both threads; the link pings once the handle has a device open.
    communication(libusb::interface_bulk& bulk, log_fn log);
    // Stops and joins both threads, then closes the USB 3 ports.
    ~communication();
    communication(const communication&) = delete;
    communication& operator=(const communication&) = delete;

    // Queues one frame (acknowledge 0) and returns; callable from any thread,
    // a handler included. When no queue slot frees up within 500 ms it logs
    // "No response after TX" and raises hw::exception 12.
    void send(std::uint8_t command, const vel_com::bytes& payload);

    // One handler per command (a second is a broken invariant). It gets the
    // acknowledge and payload of every frame with that command. Handlers may
    // come and go at any time, but not from inside a handler.
    void add_handler(std::uint8_t command, handler_fn handler);
    // Removes the command's handler, if any.
    void remove_handler(std::uint8_t command);

    // True once the device answered a ping, while the handle stays open.
    bool is_alive() const { return alive_; }
    // Frames queued and not yet taken by the transmit thread.
    std::size_t queued_frames() { return queue_.size(); }

    // Creates and opens one USB 3 port per capture core ("640587700001"...,
    // "VT7G-CORE"). Ports already open are kept; a fourth core raises
    // std::out_of_range, a port that fails to open d3xx::exception.
    void create_usb3_interfaces(std::uint8_t cores);
    void clear_usb3_interfaces();
    // By core index; at() raises std::out_of_range past the end.
    std::vector<std::unique_ptr<d3xx::buffered_device>>& usb3_ports() { return ports_; }

    // Transfer sizes and waits of the link.
    static constexpr std::size_t read_size = 512;
    static constexpr unsigned int ping_read_timeout_ms = 250;
    static constexpr unsigned int alive_read_timeout_ms = 50;
    static constexpr unsigned int write_timeout_ms = 100;
    static constexpr std::uint32_t queue_wait_ms = 500;
    static constexpr std::uint32_t transmit_wait_ms = 100;
    static constexpr std::size_t queue_capacity = 100;

private:
    void receive_task();
    void receive_cycle(std::vector<std::uint8_t>& buffer);
    void transmit_task();
    void transmit_cycle();
    // Logs a cycle's failure the way each thread reports it; true when the
    // thread should pause before its next cycle.
    bool report(const char* direction);
    void pause_ms(std::int64_t duration_ms);
    void log(const std::string& text) const;

    libusb::interface_bulk& bulk_;
    const vel_com::packetizer packetizer_;
    // Guards the parser and its handler table: handlers may come and go while
    // the receive thread parses.
    std::mutex parser_mutex_;
    vel_com::interpreter interpreter_;
    const log_fn log_;
    std::atomic<bool> alive_{false};
    std::vector<std::unique_ptr<d3xx::buffered_device>> ports_;
    vel::blocking_queue queue_{queue_capacity};
    std::atomic<bool> running_{false};
    std::thread receive_thread_;
    std::thread transmit_thread_;
};

} // namespace vt7g

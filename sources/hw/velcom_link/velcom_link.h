#pragma once

#include "hw/drivers/driver-libusb/interface_bulk.h"
#include "hw/timing_profile.h"
#include "vel_cpp/utils/vel_blocking_queue.h"
#include "vel_cpp/utils/vel_stop_signal.h"
#include "vel_cpp/velcom/velcom_interpreter.h"
#include "vel_cpp/velcom/velcom_packetizer.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace hw {

// The framing of the control links, the same in both directions: start bytes
// 0x55 0xAA, a 2-byte length, a 2-byte CRC.
vel_com::config velcom_link_framing();

// Where a link failure happened: in send() on the caller's thread, or in one
// of the link's own threads.
enum class link_side : std::uint8_t {
    send = 1,
    receive,
    transmit,
};

enum class link_fault : std::uint8_t {
    // send(): no queue slot freed up in time; the frame is not queued.
    queue_full = 1,
    // An OUT transfer timed out (-7) or failed (-99): code is libusb's, the
    // frame is lost.
    write_lost,
    // libusb::exception; the thread pauses before its next pass.
    usb,
    // vel_com::except, for example a frame whose command has no handler.
    frame,
    // hw::exception.
    hardware,
    // Any other exception; text is its what() ("unknown" for a non-standard
    // one).
    other,
};

// What differs between the device families that speak vel_com over a libusb
// bulk interface.
struct velcom_link_rules
{
    // A ping answer is a payload that begins with the ping bytes (true) or
    // that is exactly them (false).
    bool ping_answer_is_prefix = false;
    // The alive flag stays set when the device is closed (true), or falls
    // whenever a pass finds no open device (false).
    bool alive_survives_close = false;
    // The pauses of the link's threads, read from the timing profile on
    // every pass: after a pass without an open device or with a libusb
    // error, and per pass while the device is being closed.
    std::int64_t timing_profile::*idle_pause_ms = nullptr;
    std::int64_t timing_profile::*closing_pause_ms = nullptr;
    // How the family reports a failure (code: the failure's code; text: the
    // exception's what()). Called on the thread where it happened.
    std::function<void(link_side, link_fault, int code, const std::string& text)> report;
};

// A control link: vel_com frames over one libusb bulk interface. A transmit
// thread writes the queued frames; a receive thread reads, pings the device
// until it answers, and calls the handler registered for each received frame
// on its own thread, in frame order. No exception leaves either thread: each
// failure goes to the family's report and the thread carries on.
class velcom_link
{
public:
    using handler_fn = std::function<void(vel_com::acknowledge, vel_com::bytes)>;

    // Starts the receive thread, then the transmit thread; the link pings
    // once the handle has a device open.
    velcom_link(libusb::interface_bulk& bulk, velcom_link_rules rules);
    // Stops and joins the receive thread, then the transmit thread; frames
    // still queued are dropped. A thread in a pause, or waiting for a frame
    // to send, wakes at once.
    ~velcom_link();
    velcom_link(const velcom_link&) = delete;
    velcom_link& operator=(const velcom_link&) = delete;

    // Queues one frame (acknowledge 0) and returns; callable from any thread,
    // a handler included. When no queue slot frees up within queue_wait_ms
    // it reports queue_full and raises hw::exception 12.
    void send(std::uint8_t command, const vel_com::bytes& payload);

    // One handler per command (a second is a broken invariant). It gets the
    // acknowledge and payload of every frame with that command. Handlers may
    // come and go at any time, but not from inside a handler.
    void add_handler(std::uint8_t command, handler_fn handler);
    // Removes the command's handler, if any.
    void remove_handler(std::uint8_t command);

    // True once the device answered a ping (see the rules for a close).
    bool is_alive() const { return alive_; }
    // Frames queued and not yet taken by the transmit thread.
    std::size_t queued_frames() { return queue_.size(); }

    static constexpr std::uint8_t ping_command = 8;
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
    // Reports the exception being handled; true when the thread should pause
    // before its next cycle.
    bool report_current(link_side side);
    void report(link_side side, link_fault fault, int code, const std::string& text) const;
    // Pauses for the profile's time, or until the link ends.
    void pause(std::int64_t timing_profile::*field);

    libusb::interface_bulk& bulk_;
    const velcom_link_rules rules_;
    const vel_com::packetizer packetizer_;
    // Guards the parser and its handler table: handlers may come and go while
    // the receive thread parses.
    std::mutex parser_mutex_;
    vel_com::interpreter interpreter_;
    std::atomic<bool> alive_{false};
    vel::blocking_queue queue_{queue_capacity};
    std::atomic<bool> running_{false};
    vel::stop_signal stop_;
    std::thread receive_thread_;
    std::thread transmit_thread_;
};

} // namespace hw

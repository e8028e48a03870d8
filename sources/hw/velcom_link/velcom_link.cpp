/*
 * Runs a framed control link over a bulk interface with two threads. send() packs a frame into
 * queue_, from which the transmit thread writes it; the receive thread feeds the bytes it reads to
 * interpreter_, which calls the handlers. Until the ping handler sets alive_, each receive pass
 * with an open device also queues a ping. Exceptions from either cycle end in report_current(),
 * and both loops run until the destructor clears running_.
 */
#include "hw/velcom_link/velcom_link.h"

#include "hw/driver_exceptions.h"
#include "hw/drivers/driver-libusb/usb_api.h"
#include "hw/exception.h"

#include <algorithm>
#include <chrono>
#include <optional>

namespace hw {

namespace {

const vel_com::bytes link_ping_payload = {0xAA, 0xBB, 0xCC, 0xDD};

} // namespace

vel_com::config velcom_link_framing()
{
    return vel_com::config{{0x55, 0xAA}, 2, {}};
}

velcom_link::velcom_link(libusb::interface_bulk& bulk, velcom_link_rules rules)
    : bulk_(bulk), rules_(std::move(rules)), packetizer_(velcom_link_framing()),
      interpreter_(velcom_link_framing())
{
    add_handler(ping_command, [this](vel_com::acknowledge, vel_com::bytes payload) {
        // With the prefix rule AA BB CC DD 01 is an answer, without it only the four bytes
        // themselves are. The size test comes first so that a short payload is not read past its
        // end.
        const bool answer =
            rules_.ping_answer_is_prefix
                ? payload.size() >= link_ping_payload.size() &&
                      std::equal(link_ping_payload.begin(), link_ping_payload.end(), payload.begin())
                : payload == link_ping_payload;
        if (answer) {
            alive_ = true;
        }
    });
    // Set before the threads start, since they would otherwise find it false and end at once. The
    // ping handler is already in place for the first answer.
    running_ = true;
    receive_thread_ = std::thread([this] { receive_task(); });
    transmit_thread_ = std::thread([this] { transmit_task(); });
}

velcom_link::~velcom_link()
{
    // Cleared before the wake-ups, so a thread leaving a pause or a queue wait finds it false and
    // ends its loop.
    running_ = false;
    stop_.request();
    queue_.close();
    if (receive_thread_.joinable()) {
        receive_thread_.join();
    }
    if (transmit_thread_.joinable()) {
        transmit_thread_.join();
    }
    remove_handler(ping_command);
}

void velcom_link::send(std::uint8_t command, const vel_com::bytes& payload)
{
    const vel_com::bytes frame = packetizer_(command, 0, payload);
    if (!queue_.push(frame, vel::timeout{queue_wait_ms, false})) {
        report(link_side::send, link_fault::queue_full, 0, {});
        throw exception(HW_not_responding);
    }
}

void velcom_link::add_handler(std::uint8_t command, handler_fn handler)
{
    // Handlers run while the receive thread holds this non-recursive lock, so adding or removing
    // one from inside a handler would deadlock. send() does not take it and may be called there.
    std::lock_guard<std::mutex> lock(parser_mutex_);
    interpreter_.add_handler(command, std::move(handler));
}

void velcom_link::remove_handler(std::uint8_t command)
{
    std::lock_guard<std::mutex> lock(parser_mutex_);
    interpreter_.remove_handler(command);
}

void velcom_link::report(link_side side, link_fault fault, int code, const std::string& text) const
{
    if (rules_.report) {
        rules_.report(side, fault, code, text);
    }
}

void velcom_link::pause(std::int64_t timing_profile::*field)
{
    // The profile is read afresh for each pause, so a new one applies from the next pause on.
    stop_.wait_for(std::chrono::milliseconds(timing().*field));
}

void velcom_link::receive_task()
{
    std::vector<std::uint8_t> buffer;
    while (running_) {
        try {
            receive_cycle(buffer);
        } catch (...) {
            // Only a libusb error pauses the thread; after other failures the next pass follows
            // directly.
            if (report_current(link_side::receive)) {
                pause(rules_.idle_pause_ms);
            }
        }
    }
}

void velcom_link::receive_cycle(std::vector<std::uint8_t>& buffer)
{
    libusb::handle& usb = bulk_.owner();
    if (!usb.device()) {
        if (!rules_.alive_survives_close) {
            // Makes the link ping again when a device is next opened.
            alive_ = false;
        }
        pause(rules_.idle_pause_ms);
        return;
    }
    unsigned int timeout_ms = alive_read_timeout_ms;
    if (!alive_) {
        send(ping_command, link_ping_payload);
        // The longer read gives the device time to answer and spaces the pings, as each pass
        // queues one.
        timeout_ms = ping_read_timeout_ms;
    }
    // The closer holds the flag only until it has closed the device; nothing
    // is read meanwhile, not even what an earlier read left.
    if (usb.closing()) {
        pause(rules_.closing_pause_ms);
        return;
    }
    const libusb::interface_bulk::result outcome = bulk_.read(buffer, read_size, timeout_ms);
    // A closer that raised the flag during the read gets nothing delivered.
    if (outcome.skipped || usb.closing()) {
        pause(rules_.closing_pause_ms);
        return;
    }
    if (!buffer.empty()) {
        std::lock_guard<std::mutex> lock(parser_mutex_);
        interpreter_(buffer);
    }
}

void velcom_link::transmit_task()
{
    while (running_) {
        try {
            transmit_cycle();
        } catch (...) {
            if (report_current(link_side::transmit)) {
                pause(rules_.idle_pause_ms);
            }
        }
    }
}

void velcom_link::transmit_cycle()
{
    std::optional<vel::blocking_queue::packet> frame = queue_.pop(vel::timeout{transmit_wait_ms, false});
    // A frame already taken from the queue is dropped when the device is closing.
    if (!frame || bulk_.owner().closing()) {
        return;
    }
    const libusb::interface_bulk::result outcome = bulk_.write(*frame, write_timeout_ms);
    if (!outcome.skipped &&
        (outcome.code == libusb::error::timeout || outcome.code == libusb::error::other)) {
        report(link_side::transmit, link_fault::write_lost, outcome.code, {});
    }
}

bool velcom_link::report_current(link_side side)
{
    try {
        // Rethrows the exception being handled to sort it by type, so this may only be called from
        // inside a catch block. The general types stay last, because the first matching clause
        // wins.
        throw;
    } catch (const libusb::exception& e) {
        report(side, link_fault::usb, e.code(), e.what());
        return true;
    } catch (const vel_com::except& e) {
        report(side, link_fault::frame, e.code(), e.what());
    } catch (const exception& e) {
        report(side, link_fault::hardware, e.code(), e.what());
    } catch (const std::exception& e) {
        report(side, link_fault::other, 0, e.what());
    } catch (...) {
        report(side, link_fault::other, 0, "unknown");
    }
    return false;
}

} // namespace hw

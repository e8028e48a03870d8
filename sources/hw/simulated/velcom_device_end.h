#pragma once

#include "vel_cpp/velcom/velcom_config.h"
#include "vel_cpp/velcom/velcom_interpreter.h"
#include "vel_cpp/velcom/velcom_packetizer.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

namespace sim {

// The device end of a vel_com link, for the emulators of every family that
// talks in vel_com frames. The emulator feeds it the bytes the host wrote;
// each complete frame is recorded and handed to the request handler of its
// command (frames of commands without a handler are recorded only). Frames
// to the host go out through the emulator's transport function.
class velcom_device_end
{
public:
    struct frame
    {
        std::uint8_t command = 0;
        std::uint8_t ack = 0;
        vel_com::bytes payload;
    };
    using to_host_fn = std::function<void(const vel_com::bytes& raw)>;
    using request_fn = std::function<void(const frame& request)>;

    velcom_device_end(const vel_com::config& framing, to_host_fn to_host);
    velcom_device_end(const velcom_device_end&) = delete;
    velcom_device_end& operator=(const velcom_device_end&) = delete;

    // The handler of a command's requests, called on the host's writing
    // thread; replaces any earlier one.
    void on(std::uint8_t command, request_fn handler);
    // Bytes written by the host, in any pieces.
    void feed(const vel_com::bytes& from_host);

    // A frame to the host with a correct CRC.
    void send(std::uint8_t command, const vel_com::bytes& payload, std::uint8_t ack = 0);
    // A frame whose CRC is wrong (the host must drop it).
    void send_with_bad_crc(std::uint8_t command, const vel_com::bytes& payload);
    // Any bytes at all.
    void send_raw(const vel_com::bytes& raw);
    vel_com::bytes build(std::uint8_t command, const vel_com::bytes& payload, std::uint8_t ack = 0) const;

    // Every frame the host sent, in order, and those of one command.
    std::vector<frame> received() const;
    std::vector<frame> received(std::uint8_t command) const;
    std::size_t count(std::uint8_t command) const;
    // Waits until at least n frames of the command arrived; false at the
    // limit.
    bool wait_count(std::uint8_t command, std::size_t n,
                    std::chrono::milliseconds limit = std::chrono::milliseconds(10000)) const;
    void clear_received();

private:
    void dispatch(const frame& request);

    const vel_com::packetizer packetizer_;
    const to_host_fn to_host_;
    // Feeding is serialised: the host may write from more than one thread.
    std::mutex feed_mutex_;
    vel_com::interpreter interpreter_;

    mutable std::mutex mutex_;
    mutable std::condition_variable arrived_;
    std::vector<frame> received_;
    std::map<std::uint8_t, request_fn> handlers_;
};

} // namespace sim

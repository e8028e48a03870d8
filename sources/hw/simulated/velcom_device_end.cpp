/*
 * Turns the host's bytes into recorded frames and lets registered handlers answer them. feed
 * passes the bytes to the interpreter, whose handlers all lead to dispatch; that records the
 * frame, wakes wait_count and then runs the command's handler. feed_mutex_ serialises the parsing,
 * while mutex_ guards the record and the handler table.
 */
#include "hw/simulated/velcom_device_end.h"

namespace sim {

velcom_device_end::velcom_device_end(const vel_com::config& framing, to_host_fn to_host)
    : packetizer_(framing), to_host_(std::move(to_host)), interpreter_(framing)
{
    // The device end hears every command, known to the emulator or not.
    for (int code = 0; code <= 0xFF; ++code) {
        const auto command = static_cast<std::uint8_t>(code);
        interpreter_.add_handler(command, [this, command](vel_com::acknowledge ack, vel_com::bytes payload) {
            dispatch(frame{command, static_cast<std::uint8_t>(ack), std::move(payload)});
        });
    }
}

void velcom_device_end::on(std::uint8_t command, request_fn handler)
{
    std::lock_guard<std::mutex> lock(mutex_);
    handlers_[command] = std::move(handler);
}

void velcom_device_end::feed(const vel_com::bytes& from_host)
{
    // Still held while a request handler runs on the writing thread, so a handler must not call
    // feed itself: std::mutex is not recursive.
    std::lock_guard<std::mutex> lock(feed_mutex_);
    interpreter_(from_host);
}

void velcom_device_end::dispatch(const frame& request)
{
    // Copied under the lock and called after it, so a handler can use on() or received(), which
    // take the same mutex. The request is already in received_ by then, but wait_count may return
    // before the handler has answered.
    request_fn handler;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        received_.push_back(request);
        auto found = handlers_.find(request.command);
        if (found != handlers_.end()) {
            handler = found->second;
        }
    }
    arrived_.notify_all();
    if (handler) {
        handler(request);
    }
}

vel_com::bytes velcom_device_end::build(std::uint8_t command, const vel_com::bytes& payload,
                                        std::uint8_t ack) const
{
    return packetizer_(command, ack, payload);
}

void velcom_device_end::send(std::uint8_t command, const vel_com::bytes& payload, std::uint8_t ack)
{
    to_host_(build(command, payload, ack));
}

void velcom_device_end::send_with_bad_crc(std::uint8_t command, const vel_com::bytes& payload)
{
    vel_com::bytes raw = build(command, payload);
    // Flipping all eight bits changes any value, for example 0x3C to 0xC3, so the byte cannot stay
    // correct by chance.
    raw.back() ^= 0xFF;
    to_host_(raw);
}

void velcom_device_end::send_raw(const vel_com::bytes& raw)
{
    to_host_(raw);
}

std::vector<velcom_device_end::frame> velcom_device_end::received() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return received_;
}

std::vector<velcom_device_end::frame> velcom_device_end::received(std::uint8_t command) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<frame> of_command;
    for (const frame& f : received_) {
        if (f.command == command) {
            of_command.push_back(f);
        }
    }
    return of_command;
}

std::size_t velcom_device_end::count(std::uint8_t command) const
{
    return received(command).size();
}

bool velcom_device_end::wait_count(std::uint8_t command, std::size_t n, std::chrono::milliseconds limit) const
{
    std::unique_lock<std::mutex> lock(mutex_);
    // Recounted from received_ at each wake-up, so clear_received() starts the count again; n = 0
    // succeeds at once.
    return arrived_.wait_for(lock, limit, [&] {
        std::size_t seen = 0;
        for (const frame& f : received_) {
            seen += f.command == command ? 1 : 0;
        }
        return seen >= n;
    });
}

void velcom_device_end::clear_received()
{
    std::lock_guard<std::mutex> lock(mutex_);
    received_.clear();
}

} // namespace sim

#pragma once

#include "vel_cpp/velcom/velcom_config.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <vector>

namespace vel_com {

// Finds frames in received bytes that arrive in pieces of any size, checks
// their CRC and calls the handler registered for each frame's command on the
// feeding thread. Frames with a bad CRC are dropped silently.
class interpreter
{
public:
    struct handler
    {
        std::uint8_t command = 0;
        std::function<void(acknowledge, const bytes&)> handler;
        // Called instead when handler is empty.
        std::function<void(std::uint8_t, acknowledge, const bytes&)> command_handler;
    };

    explicit interpreter(const config& cfg);

    // One handler per command, registered while the link is being built.
    void add_handler(std::uint8_t command, std::function<void(acknowledge, bytes)> fn);
    // Removes every handler of the command; nothing happens when it has none.
    void remove_handler(std::uint8_t command);

    // Consumes every byte. A failing handler, or a good frame whose command
    // has no handler (vel_com::except code 1), does not stop the frames after
    // it: they are still dispatched, then the first failure is rethrown.
    void operator()(const std::uint8_t* data, std::size_t size);
    void operator()(const bytes& data) { (*this)(data.data(), data.size()); }

private:
    enum class state_t {
        seeking_start,
        length,
        command,
        payload,
        acknowledge,
        checksum,
        transformed_body,
    };

    void parse(std::uint8_t byte, std::exception_ptr& first_failure);
    void dispatch();
    void reset();

    bytes start_bytes_;
    std::uint32_t length_width_;
    std::function<bytes(const bytes&)> transform_;
    bool transform_set_;

    bytes window_;
    std::vector<handler> handlers_;
    state_t state_ = state_t::seeking_start;
    std::uint8_t command_ = 0;
    bytes length_bytes_;
    bytes payload_;
    bytes checksum_bytes_;
    std::uint8_t ack_ = 0;
    std::uint32_t frame_length_ = 0;
    bytes raw_body_;
};

} // namespace vel_com

#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace pa2 {

// What the last status reply of a PA2 device said.
struct status_t
{
    std::string text = "unknown"; // the 7 characters of the reply
    std::uint8_t byte_a = 0;
    std::uint8_t byte_b = 0;
    // The device lost samples.
    bool overrun = false;
};

// A status reply (payload of command 7 from the device): byte 0 is 2, bytes
// 1 to 7 the text, 8 and 9 the two status bytes, byte 10 the overrun flag;
// bytes after 10 are not looked at.
constexpr std::size_t status_reply_size = 11;
constexpr std::uint8_t status_reply_tag = 2;

// The status a reply carries. A reply shorter than 11 bytes raises
// std::out_of_range; one that does not begin with 2 std::invalid_argument.
status_t parse_status_reply(const std::vector<std::uint8_t>& payload);

// The status record shared between the control link's receive thread, which
// stores each parsed reply whole, and readers on other threads.
class status_board
{
public:
    status_t get() const;
    void set(status_t status);

private:
    mutable std::mutex mutex_;
    status_t status_;
};

} // namespace pa2

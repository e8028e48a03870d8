#pragma once

#include "hw/pe6/device_status.h"

#include <cstdint>

namespace pe6 {

class communication;

// Asks the PE6 for its status (command 2) and decodes the 3-byte reply.
class status_getter
{
public:
    explicit status_getter(communication& link, std::uint64_t fill_a = 128, std::uint64_t fill_b = 1);

    // hw::exception HW_not_open without a running link, HW_not_responding
    // when fewer than 3 bytes came within the reply wait (the queue is
    // emptied either way; extra bytes are dropped).
    void get_status(device_status& status);

private:
    communication& link_;
    std::uint64_t fill_a_;
    std::uint64_t fill_b_;
};

} // namespace pe6

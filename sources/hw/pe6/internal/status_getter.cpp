/*
 * Sends the status command, waits for three bytes and decodes what came; any failure is thrown
 * before the assignment, so the caller's status then keeps its old value.
 */
#include "hw/pe6/internal/status_getter.h"

#include "hw/exception.h"
#include "hw/pe6/internal/communication.h"
#include "hw/pe6/internal/config_loader.h"

namespace pe6 {

status_getter::status_getter(communication& link, std::uint64_t fill_a, std::uint64_t fill_b)
    : link_(link), fill_a_(fill_a), fill_b_(fill_b)
{}

void status_getter::get_status(device_status& status)
{
    link_.send(config_loader::frame(config_loader::status_code, 0));
    link_.wait_for(3);
    const std::vector<std::uint8_t> reply = link_.receive_all();
    if (reply.size() < 3) {
        throw hw::exception(hw::HW_not_responding);
    }
    status = decode(reply, fill_a_, fill_b_);
}

} // namespace pe6

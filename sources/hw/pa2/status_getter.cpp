/*
 * Handles status replies arriving on the control link: each is parsed, put on the status board and
 * announced through two semaphores, the shared event and the private reply_ that request() sleeps
 * on. The handler captures this, so the destructor has to unregister it.
 */
#include "hw/pa2/status_getter.h"

#include "hw/exception.h"

#include <stdexcept>

namespace pa2 {

namespace {

constexpr std::uint8_t ask_status = 1;

} // namespace

status_getter::status_getter(communication& link, status_board& status, vel::semaphore& event,
                             print_fn print)
    : link_(link), status_(status), event_(event), print_(std::move(print))
{
    link_.add_handler(command::status,
                      [this](vel_com::acknowledge, vel_com::bytes payload) { on_reply(payload); });
}

status_getter::~status_getter()
{
    link_.remove_handler(command::status);
}

void status_getter::on_reply(const vel_com::bytes& payload)
{
    status_t status;
    try {
        status = parse_status_reply(payload);
    } catch (const std::invalid_argument&) {
        // Not a status reply the host understands: the record stays as it
        // was and no waiter takes it for an answer.
        if (print_) {
            print_(formatted("status_getter: invalid status reply (%zu bytes)\n", payload.size()));
        }
        return;
    }
    // Read before the record is moved away on the next line.
    const bool overrun = status.overrun;
    status_.set(std::move(status));
    event_.notify();
    link_.set_overrun(overrun);
    if (overrun && print_) {
        print_("status_getter: overrun!\n");
    }
    // Comes last, so a woken request() finds the board and the overrun flag already updated.
    reply_.notify();
}

bool status_getter::request(std::uint32_t timeout_ms)
{
    // Unasked replies count up reply_ too. Clearing after the send instead could wipe out a quick
    // answer.
    reply_.set_count(0);
    link_.send(command::status, {ask_status});
    return reply_.wait(vel::timeout{timeout_ms, false});
}

void status_getter::request_or_throw(std::uint32_t timeout_ms)
{
    if (!request(timeout_ms)) {
        if (print_) {
            print_("NR8\n");
        }
        throw hw::exception(hw::HW_not_responding);
    }
}

} // namespace pa2

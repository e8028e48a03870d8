/*
 * Tracks device state through two link handlers that store incoming frames in the shared status
 * board and release semaphores. Requests send a command and wait for a status frame, while the
 * completion wait sleeps until a completion frame arrives and then reads the board again. The
 * start-up wait repeats status requests until the first core reports a nonzero version code.
 */
#include "hw/vt7g/status_getter.h"

#include "hw/serial_registry.h"
#include "hw/timing_profile.h"

#include <chrono>
#include <thread>

namespace vt7g {

namespace {

constexpr std::uint8_t ask_status = 1;
constexpr std::uint8_t ask_reboot = 2;
constexpr std::uint8_t ask_bootloader = 3;

} // namespace

status_getter::status_getter(communication& link, communication::log_fn log, status_board& status,
                             vel::semaphore& event, vel::version<std::uint16_t>& core_version,
                             vel::version<std::uint16_t>& controller_version)
    : link_(link), log_(std::move(log)), status_(status), event_(event), core_version_(core_version),
      controller_version_(controller_version)
{
    // A malformed frame raises before anything is published or released.
    link_.add_handler(command::status, [this](vel_com::acknowledge, vel_com::bytes payload) {
        // The board is updated before either semaphore is released, so a woken thread finds the
        // new record there.
        status_.apply_frame(payload);
        event_.notify();
        status_reply_.notify();
    });
    link_.add_handler(command::oci_done, [this](vel_com::acknowledge, vel_com::bytes payload) {
        status_.apply_oci_done(payload);
        completion_.notify();
    });
}

status_getter::~status_getter()
{
    // Both handlers capture this, so they are removed before the semaphores they use are
    // destroyed.
    link_.remove_handler(command::status);
    link_.remove_handler(command::oci_done);
}

void status_getter::log(const std::string& text) const
{
    if (log_) {
        log_(text);
    }
}

bool status_getter::request(std::uint8_t what, std::uint32_t timeout_ms)
{
    // Drops a release left by an earlier or unrequested status frame, which would otherwise end
    // the wait at once.
    status_reply_.set_count(0);
    link_.send(command::status, {what});
    return status_reply_.wait(vel::timeout{timeout_ms, false});
}

bool status_getter::request_status(std::uint32_t timeout_ms)
{
    return request(ask_status, timeout_ms);
}

bool status_getter::reboot()
{
    return request(ask_reboot, reboot_timeout_ms);
}

bool status_getter::reboot_to_bootloader()
{
    return request(ask_bootloader, reboot_timeout_ms);
}

bool status_getter::all_oci_done() const
{
    const status_t status = status_.get();
    for (const core_status_t& core : status.cores) {
        if (!core.oci_done) {
            return false;
        }
    }
    return true;
}

bool status_getter::wait_oci_done(bool wanted, std::uint32_t timeout_ms)
{
    using clock = std::chrono::steady_clock;
    auto start = clock::now();
    std::uint32_t remaining_ms = timeout_ms;
    // A release says just that a completion frame came, not that the wanted state is reached, so
    // the board is read again after each wake.
    while (all_oci_done() != wanted) {
        if (timeout_ms == no_limit) {
            completion_.wait(vel::timeout{0, true});
            continue;
        }
        if (remaining_ms == 0) {
            break;
        }
        completion_.wait(vel::timeout{remaining_ms, false});
        const auto now = clock::now();
        const auto elapsed_ms = std::chrono::duration_cast<std::chrono::milliseconds>(now - start).count();
        // Takes off the time of this pass alone, since start moves on below: 1000 ms left and 300
        // elapsed leave 700. Stopping at 0 keeps the unsigned subtraction from wrapping.
        remaining_ms = elapsed_ms >= remaining_ms ? 0 : remaining_ms - static_cast<std::uint32_t>(elapsed_ms);
        start = now;
    }
    // This is the state itself, not success: a wait for false that succeeds returns false.
    return all_oci_done();
}

bool status_getter::wait_for_startup(const std::string& serial, std::uint32_t timeout_ms)
{
    std::uint64_t elapsed_ms = 0;
    for (;;) {
        hw::opened_serials().add(serial);
        const hw::timing_profile timing = hw::timing();
        const std::uint64_t next_ms = elapsed_ms + startup_pass_ms;
        if (request_status(static_cast<std::uint32_t>(timing.vt7g_startup_request_ms))) {
            const status_t status = status_.get();
            const std::uint8_t code = status.cores.at(0).fpga_version;
            log("Waiting for device, FPGA version code = " + vel::itoa(code, 10));
            // Checked after the request, so even a zero time-out sends one.
            if (timeout_ms <= elapsed_ms) {
                return false;
            }
            if (code != 0) {
                // A running FPGA counts if this pass also ends inside the window. With 1500 ms,
                // passes starting at 0 and 500 can succeed; the one at 1000 ends at 1500 and is
                // refused.
                if (timeout_ms <= next_ms) {
                    return false;
                }
                controller_version_ = vel::version<std::uint16_t>(
                    status.controller_major, status.controller_minor, status.controller_build);
                // The high four bits are the major number and the low four the minor: 0x23 becomes
                // 2.3.0.
                core_version_ = vel::version<std::uint16_t>(code >> 4, code & 0xF, 0);
                return true;
            }
        } else {
            log("No response while waiting for device startup");
            if (timeout_ms <= elapsed_ms) {
                return false;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(timing.vt7g_startup_pause_ms));
        elapsed_ms = next_ms;
    }
}

} // namespace vt7g

/*
 * Adapts the shared vel_com link to this device and keeps the USB 3 data ports of its capture
 * cores. Faults met by the link come back through the report callback, which turns them, except
 * for a lost write, into a line for the owner's log. Port creation runs in two stages, buffers for
 * all cores first and device opening second, and fills one vector whose index is the core number.
 */
#include "hw/vt7g/communication.h"

#include "hw/d3xx/d3xx_status.h"
#include "hw/timing_profile.h"
#include "vel_cpp/utils/vel_string.h"

#include <array>
#include <cstdio>
#include <new>

namespace vt7g {

namespace {

// The serial numbers of the USB 3 ports of capture cores 0 to 2.
const std::array<const char*, 3> core_port_serials = {"640587700001", "640587700002", "640587700003"};
constexpr const char* core_port_description = "VT7G-CORE";
constexpr std::size_t first_port_capacity = 128000000;

} // namespace

vel_com::config link_framing()
{
    return hw::velcom_link_framing();
}

namespace {

hw::velcom_link_rules vt7g_link_rules(const communication::log_fn& log)
{
    hw::velcom_link_rules rules;
    rules.ping_answer_is_prefix = false;
    rules.alive_survives_close = false;
    rules.idle_pause_ms = &hw::timing_profile::vt7g_link_idle_ms;
    rules.closing_pause_ms = &hw::timing_profile::vt7g_link_closing_pause_ms;
    // The callback takes its own copy of log: the base class joins the link's threads after the
    // member log_ is already destroyed, so a reference to the parameter or the member could
    // dangle.
    rules.report = [log](hw::link_side side, hw::link_fault fault, int code, const std::string& text) {
        std::string line;
        switch (fault) {
        case hw::link_fault::queue_full:
            line = "No response after TX";
            break;
        case hw::link_fault::write_lost:
            // Printed, not logged: the frame is lost without its sender knowing.
            std::printf("LibUSB ERR - %d\n", code);
            std::fflush(stdout);
            return;
        case hw::link_fault::usb:
            line = std::string("Libusb ") + (side == hw::link_side::transmit ? "TX" : "RX") +
                   " exception: " + vel::itoa(code, 10);
            break;
        case hw::link_fault::frame:
            line = "VELCOM error: " + vel::itoa(code, 10);
            break;
        case hw::link_fault::hardware:
            line = "HW exceptionr: " + vel::itoa(code, 10);
            break;
        case hw::link_fault::other:
            line = "HW exceptionr: " + text;
            break;
        }
        if (log) {
            log(line);
        }
    };
    return rules;
}

} // namespace

communication::communication(libusb::interface_bulk& bulk, log_fn log)
    : hw::velcom_link(bulk, vt7g_link_rules(log)), log_(std::move(log))
{}

communication::~communication() = default;

void communication::log(const std::string& text) const
{
    // Calling an empty std::function throws std::bad_function_call; with this check an owner may
    // pass no log.
    if (log_) {
        log_(text);
    }
}

void communication::create_usb3_interfaces(std::uint8_t cores)
{
    log("creating USB3 interfaces");
    // A changed core count also counts as not open: with two open ports and cores at 3, both are
    // dropped and three are made anew.
    bool all_open = ports_.size() == cores;
    for (const auto& port : ports_) {
        all_open = all_open && port && port->handle();
    }
    // Ports that opened are kept; a port left closed by a failed open is
    // tried again, with all the others, on the next call.
    if (all_open) {
        return;
    }

    ports_.clear();
    std::size_t capacity = first_port_capacity;
    for (;;) {
        log("Tryin USB buffer capacity reserve: " + vel::ftoa(static_cast<double>(capacity) / 1e6, 6) + "MB");
        try {
            // The set is built aside, so running out of memory at a later core frees the earlier
            // ones before the next try: 128000000 bytes per port, then 64000000, then 32000000.
            std::vector<std::unique_ptr<d3xx::buffered_device>> fresh;
            for (std::uint8_t i = 0; i < cores; ++i) {
                fresh.push_back(std::make_unique<d3xx::buffered_device>(capacity));
            }
            ports_ = std::move(fresh);
            break;
        } catch (const std::bad_alloc&) {
            log("reserve Failed!");
            capacity /= 2;
        }
    }

    for (std::uint8_t i = 0; i < cores; ++i) {
        const std::string serial = core_port_serials.at(i);
        const d3xx::status_t result = ports_[i]->open(serial, core_port_description, 0);
        log("Core " + vel::itoa(i, 16) + " USB3 port open, handle ok?" +
            (ports_[i]->handle() ? "true" : "false"));
        if (result != d3xx::status::ok) {
            d3xx::throw_error(result);
        }
    }
}

// Destroys the port objects. A collecting capture run holds raw pointers to them, so this must not
// be called before that run has ended.
void communication::clear_usb3_interfaces()
{
    log("Clearing USB3 interfaces");
    ports_.clear();
}

} // namespace vt7g

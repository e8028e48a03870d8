#include "hw/vt7g/communication.h"

#include "hw/d3xx/d3xx_status.h"
#include "hw/driver_exceptions.h"
#include "hw/drivers/driver-libusb/usb_api.h"
#include "hw/exception.h"
#include "hw/timing_profile.h"
#include "vel_cpp/utils/vel_string.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <new>
#include <optional>

namespace vt7g {

namespace {

const vel_com::bytes ping_payload = {0xAA, 0xBB, 0xCC, 0xDD};

// The serial numbers of the USB 3 ports of capture cores 0 to 2.
const std::array<const char*, 3> core_port_serials = {"640587700001", "640587700002", "640587700003"};
constexpr const char* core_port_description = "VT7G-CORE";
constexpr std::size_t first_port_capacity = 128000000;

} // namespace

vel_com::config link_framing()
{
    return vel_com::config{{0x55, 0xAA}, 2, {}};
}

communication::communication(libusb::interface_bulk& bulk, log_fn log)
    : bulk_(bulk), packetizer_(link_framing()), interpreter_(link_framing()), log_(std::move(log))
{
    add_handler(command::ping, [this](vel_com::acknowledge, vel_com::bytes payload) {
        if (payload == ping_payload) {
            alive_ = true;
        }
    });
    running_ = true;
    receive_thread_ = std::thread([this] { receive_task(); });
    transmit_thread_ = std::thread([this] { transmit_task(); });
}

communication::~communication()
{
    running_ = false;
    if (receive_thread_.joinable()) {
        receive_thread_.join();
    }
    if (transmit_thread_.joinable()) {
        transmit_thread_.join();
    }
    remove_handler(command::ping);
}

void communication::send(std::uint8_t command, const vel_com::bytes& payload)
{
    const vel_com::bytes frame = packetizer_(command, 0, payload);
    if (!queue_.push(frame, vel::timeout{queue_wait_ms, false})) {
        log("No response after TX");
        throw hw::exception(hw::HW_not_responding);
    }
}

void communication::add_handler(std::uint8_t command, handler_fn handler)
{
    std::lock_guard<std::mutex> lock(parser_mutex_);
    interpreter_.add_handler(command, std::move(handler));
}

void communication::remove_handler(std::uint8_t command)
{
    std::lock_guard<std::mutex> lock(parser_mutex_);
    interpreter_.remove_handler(command);
}

void communication::log(const std::string& text) const
{
    if (log_) {
        log_(text);
    }
}

void communication::pause_ms(std::int64_t duration_ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(duration_ms));
}

void communication::receive_task()
{
    std::vector<std::uint8_t> buffer;
    while (running_) {
        try {
            receive_cycle(buffer);
        } catch (...) {
            if (report("RX")) {
                pause_ms(hw::timing().vt7g_link_idle_ms);
            }
        }
    }
}

void communication::receive_cycle(std::vector<std::uint8_t>& buffer)
{
    libusb::handle& usb = bulk_.owner();
    if (!usb.device()) {
        alive_ = false;
        pause_ms(hw::timing().vt7g_link_idle_ms);
        return;
    }
    unsigned int timeout_ms = alive_read_timeout_ms;
    if (!alive_) {
        send(command::ping, ping_payload);
        timeout_ms = ping_read_timeout_ms;
    }
    // The closer holds the flag only until it has closed the device; nothing
    // is read meanwhile, not even what an earlier read left.
    if (usb.closing()) {
        pause_ms(hw::timing().vt7g_link_closing_pause_ms);
        return;
    }
    const libusb::interface_bulk::result outcome = bulk_.read(buffer, read_size, timeout_ms);
    // A closer that raised the flag during the read gets nothing delivered.
    if (outcome.skipped || usb.closing()) {
        pause_ms(hw::timing().vt7g_link_closing_pause_ms);
        return;
    }
    if (!buffer.empty()) {
        std::lock_guard<std::mutex> lock(parser_mutex_);
        interpreter_(buffer);
    }
}

void communication::transmit_task()
{
    while (running_) {
        try {
            transmit_cycle();
        } catch (...) {
            if (report("TX")) {
                pause_ms(hw::timing().vt7g_link_idle_ms);
            }
        }
    }
}

void communication::transmit_cycle()
{
    std::optional<vel::blocking_queue::packet> frame = queue_.pop(vel::timeout{transmit_wait_ms, false});
    if (!frame || bulk_.owner().closing()) {
        return;
    }
    const libusb::interface_bulk::result outcome = bulk_.write(*frame, write_timeout_ms);
    if (!outcome.skipped &&
        (outcome.code == libusb::error::timeout || outcome.code == libusb::error::other)) {
        std::printf("LibUSB ERR - %d\n", outcome.code);
        std::fflush(stdout);
    }
}

bool communication::report(const char* direction)
{
    try {
        throw;
    } catch (const libusb::exception& e) {
        log(std::string("Libusb ") + direction + " exception: " + vel::itoa(e.code(), 10));
        return true;
    } catch (const vel_com::except& e) {
        log("VELCOM error: " + vel::itoa(e.code(), 10));
    } catch (const hw::exception& e) {
        log("HW exceptionr: " + vel::itoa(e.code(), 10));
    } catch (const std::exception& e) {
        log(std::string("HW exceptionr: ") + e.what());
    } catch (...) {
        log("HW exceptionr: unknown");
    }
    return false;
}

void communication::create_usb3_interfaces(std::uint8_t cores)
{
    log("creating USB3 interfaces");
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

void communication::clear_usb3_interfaces()
{
    log("Clearing USB3 interfaces");
    ports_.clear();
}

} // namespace vt7g

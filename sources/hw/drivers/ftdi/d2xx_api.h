#pragma once

// The program's own D2XX-shaped interface: the calls of the FTDI D2XX library
// that the links, the devices monitor and the family cores make, with their
// status codes. The shipped backend loads the maker's shared library at run
// time; the tests put a simulated backend in its place.

#include <cstdint>
#include <memory>
#include <string>

namespace d2xx {

using handle_t = void*;
using status_t = std::uint32_t;

// Status codes of the library that the program tells apart.
namespace status {
constexpr status_t ok = 0;
constexpr status_t invalid_handle = 1;
constexpr status_t device_not_found = 2;
constexpr status_t device_not_opened = 3;
constexpr status_t io_error = 4;
constexpr status_t invalid_parameter = 6;
constexpr status_t eeprom_read_failed = 11;
constexpr status_t eeprom_write_failed = 12;
constexpr status_t not_supported = 17;
constexpr status_t other_error = 18;
} // namespace status

// Flags of the open and list calls.
constexpr std::uint32_t open_by_serial_number = 0x01;
constexpr std::uint32_t open_by_description = 0x02;

// Bit modes.
constexpr std::uint8_t mode_cbus_bitbang = 0x20;
constexpr std::uint8_t mode_sync_fifo = 0x40;

// Purge masks.
constexpr std::uint32_t purge_rx = 0x01;
constexpr std::uint32_t purge_tx = 0x02;

// A listed text (serial number or description) never needs more than this,
// terminating zero included.
constexpr std::size_t list_text_size = 64;
using list_text = char[list_text_size];

class api
{
public:
    virtual ~api() = default;

    // Number of attached devices (the list call with the number-only flag).
    virtual status_t list_count(std::uint32_t& count) = 0;
    // One text of the device at index (the list call with the by-index flag):
    // open_flag selects the serial number or the description. Writes at most
    // one list_text, so a device plugged in meanwhile cannot overflow it.
    virtual status_t list_by_index(std::uint32_t index, std::uint32_t open_flag, list_text& text) = 0;

    virtual status_t open_ex(const std::string& key, std::uint32_t open_flag, handle_t& handle) = 0;
    virtual status_t close(handle_t handle) = 0;
    virtual status_t read(handle_t handle, void* buffer, std::uint32_t size, std::uint32_t& received) = 0;
    virtual status_t write(handle_t handle, const void* data, std::uint32_t size, std::uint32_t& written) = 0;
    virtual status_t purge(handle_t handle, std::uint32_t mask) = 0;
    virtual status_t get_queue_status(handle_t handle, std::uint32_t& queued) = 0;
    virtual status_t get_modem_status(handle_t handle, std::uint32_t& modem_status) = 0;
    virtual status_t set_bit_mode(handle_t handle, std::uint8_t mask, std::uint8_t mode) = 0;
    virtual status_t get_bit_mode(handle_t handle, std::uint8_t& pins) = 0;
    virtual status_t set_latency_timer(handle_t handle, std::uint8_t latency_ms) = 0;
    virtual status_t set_timeouts(handle_t handle, std::uint32_t read_timeout_ms,
                                  std::uint32_t write_timeout_ms) = 0;
    virtual status_t set_usb_parameters(handle_t handle, std::uint32_t in_size, std::uint32_t out_size) = 0;

    // EEPROM words and the user area.
    virtual status_t read_ee(handle_t handle, std::uint32_t word_offset, std::uint16_t& value) = 0;
    virtual status_t write_ee(handle_t handle, std::uint32_t word_offset, std::uint16_t value) = 0;
    virtual status_t ee_ua_read(handle_t handle, std::uint8_t* data, std::uint32_t size,
                                std::uint32_t& read) = 0;
    virtual status_t ee_ua_write(handle_t handle, const std::uint8_t* data, std::uint32_t size) = 0;
};

// The backend every D2XX call of the process goes through: the run-time
// loaded library unless another one was installed (the simulated devices).
std::shared_ptr<api> backend();
// Installs a backend; nullptr restores the run-time loaded library.
void set_backend(std::shared_ptr<api> replacement);

} // namespace d2xx

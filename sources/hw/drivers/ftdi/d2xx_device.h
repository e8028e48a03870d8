#pragma once

#include "hw/drivers/ftdi/d2xx_api.h"
#include "hw/drivers/ftdi/d2xx_gpio.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace d2xx {

// Transfer settings applied once per opening; the values are those the KT and
// RM3 cores use.
struct transfer_settings
{
    std::uint8_t latency_ms = 2;
    std::uint32_t in_transfer_size = 65536;
    std::uint32_t out_transfer_size = 65536;
    std::uint16_t read_timeout_ms = 500;
    std::uint16_t write_timeout_ms = 500;
};

// One FTDI device opened through D2XX. Every data operation holds the
// process-wide FTDI lock and restarts the last-communication stamp; failures
// raise d2xx::exception with the library's status.
class device
{
public:
    explicit device(transfer_settings settings = {});
    // Closes a device that is still open; never throws.
    ~device();
    device(const device&) = delete;
    device& operator=(const device&) = delete;

    // Opens the device with that serial number. A handle still open is
    // closed first, and a failure to close it is raised before anything is
    // opened.
    void open(const std::string& serial);
    // Applies the synchronous FIFO mode and the transfer settings unless they
    // are in force. The family cores call it before their own direct calls.
    void configure();
    // Probes the handle. A device that does not answer is gone: its handle is
    // released and the device counts as closed. Never throws for D2XX failures.
    bool is_connected();
    // The bytes received within the read timeout, at most n. A read of 0 bytes
    // makes no library call but still counts as communication.
    std::vector<std::uint8_t> read(std::uint64_t n);
    std::uint32_t write(const std::vector<std::uint8_t>& v);
    std::uint32_t write_byte(std::uint8_t byte);
    std::uint32_t queue_status();
    // Discards the chip's buffers named by mask (purge_rx, purge_tx).
    void purge(std::uint32_t mask);
    // Releases the handle; raises when the library fails to close a device
    // that still answered.
    void close();
    // close() for destructors: a failure is logged, never thrown.
    void close_quietly() noexcept;

    handle_t handle() const { return handle_.load(); }
    bool configured() const { return configured_.load(); }
    d2xx_gpio& pins() { return pins_; }
    const transfer_settings& settings() const { return settings_; }

private:
    friend class ::d2xx_gpio;

    std::atomic<bool> configured_{false};
    std::atomic<handle_t> handle_{nullptr};
    d2xx_gpio pins_;
    transfer_settings settings_;
};

} // namespace d2xx

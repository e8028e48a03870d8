#pragma once

#include "hw/drivers/driver-libusb/device_info.h"
#include "hw/drivers/driver-libusb/usb_api.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

namespace libusb {

// Finds a wanted USB device by vendor id, product id and serial number, opens
// it and keeps it in the registry of opened devices. The family links' bulk
// interfaces move data over the open device with the locks and the transfer
// buffer held here.
class handle
{
public:
    handle() = default;
    // Closes a device still open, then exits the default context if this
    // handle initialised it; never throws.
    ~handle();
    handle(const handle&) = delete;
    handle& operator=(const handle&) = delete;

    // Initialises the default libusb context for this owner; raises
    // libusb::exception when libusb cannot start.
    void init_context();

    // True when a device with the wanted identifiers and serial number was
    // found and opened, false when none is attached. A kernel driver on
    // interface 1 is detached and the device reset. A device still open
    // through this handle is closed first, whatever the outcome.
    bool open(const device_info& wanted);
    // Removes the opened device from the registry, then closes it.
    void close();

    // Raises libusb::exception with code. An input/output error (-1) first
    // marks the device lost and empties the transfer buffer.
    [[noreturn]] void throw_error(int code);

    device_handle_ref device() const { return device_.load(); }
    const device_info& found() const { return found_; }
    const device_info& wanted() const { return wanted_; }

    std::mutex& link_lock(std::size_t index) { return link_locks_.at(index); }
    std::atomic<bool>& ready() { return ready_; }
    std::mutex& transfer_lock() { return transfer_lock_; }
    // Guarded by transfer_lock().
    std::vector<std::uint8_t>& transfer_buffer() { return transfer_buffer_; }

private:
    // close() with the operation lock held.
    void close_locked();
    void release_devices();

    std::mutex operation_lock_;
    std::array<std::mutex, 3> link_locks_;
    std::atomic<bool> ready_{false};
    std::atomic<device_handle_ref> device_{nullptr};
    // A device handle given up after an input/output error; other threads may
    // still be inside a transfer on it, so it is closed with the handle.
    std::atomic<device_handle_ref> lost_device_{nullptr};
    device_info found_;
    std::mutex transfer_lock_;
    std::vector<std::uint8_t> transfer_buffer_;
    device_info wanted_;
    bool context_initialised_ = false;
};

} // namespace libusb

#pragma once

#include "hw/drivers/driver-libusb/device_info.h"
#include "hw/drivers/driver-libusb/usb_api.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <set>
#include <vector>

namespace libusb {

// Finds a wanted USB device by vendor id, product id and serial number, opens
// it and keeps it in the registry of opened devices. The family links' bulk
// interfaces (libusb::interface_bulk) move data over the open device with the
// transmit, receive and claim locks, the closing flag and the claimed list
// held here.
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
    // Raises the closing flag, waits for the transfer in flight on each
    // direction (transmit, receive and stream locks), removes the opened device from
    // the registry, closes it, forgets the claimed interfaces and lowers the
    // flag again.
    void close();

    // Raises libusb::exception with code. An input/output error (-1) first
    // marks the device lost, forgets the claimed interfaces and empties the
    // transfer buffer.
    [[noreturn]] void throw_error(int code);

    device_handle_ref device() const { return device_.load(); }
    const device_info& found() const { return found_; }
    const device_info& wanted() const { return wanted_; }

    std::mutex& link_lock(std::size_t index) { return link_locks_.at(index); }
    // Held for one write, one read, and a claim with the claimed list.
    std::mutex& transmit_lock() { return link_locks_[0]; }
    std::mutex& receive_lock() { return link_locks_[1]; }
    std::mutex& claim_lock() { return link_locks_[2]; }
    // Held for one read of a data stream whose reads must not hold up the
    // control link's (see interface_bulk::read_lock_t).
    std::mutex& stream_lock() { return link_locks_[3]; }
    // Raised by whoever is about to close the device: links stop moving data.
    std::atomic<bool>& closing() { return closing_; }
    // Claims the interface once per open device (under the claim lock);
    // raises libusb::exception with libusb's code when the claim fails.
    void claim_once(int interface_number);
    std::set<int> claimed_interfaces();
    std::atomic<bool>& ready() { return ready_; }
    std::mutex& transfer_lock() { return transfer_lock_; }
    // Guarded by transfer_lock().
    std::vector<std::uint8_t>& transfer_buffer() { return transfer_buffer_; }

private:
    // close() with the operation lock held.
    void close_locked();
    void release_devices();
    void forget_claims();

    std::mutex operation_lock_;
    std::array<std::mutex, 4> link_locks_;
    std::atomic<bool> ready_{false};
    std::atomic<bool> closing_{false};
    // Guarded by claim_lock().
    std::set<int> claimed_;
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
